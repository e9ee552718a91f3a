// velmedit's configuration editor: the pull-down of the seven settings, one dialogue per
// setting, and OutputConf's write of VELMORAN.CNF through VELMORAN.TMP and VELMORAN.BAK.
#pragma once

namespace config_editor {

// The "Configure" entry of the bar: loads the settings, serves one dialogue after
// another until the pull-down is left, and closes its windows again.
void run_config_editor();
// Writes the settings to VELMORAN.TMP, deletes VELMORAN.BAK, renames VELMORAN.CNF to
// VELMORAN.BAK and VELMORAN.TMP to VELMORAN.CNF, each step whatever became of the one
// before. A VELMORAN.TMP that cannot be written is a run-time I/O error.
void write_door_config();

} // namespace config_editor
