// velmedit's user editor: Add, Delete, Modify and Print on the accounting file, one
// operation per call from the "Edit" entry of the bar.
#pragma once

namespace user_editor {

// Loads the settings, opens the user pull-down, serves at most one operation and closes
// its windows again.
void run_user_editor();

} // namespace user_editor
