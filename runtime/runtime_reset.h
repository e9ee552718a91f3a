// One reset for the whole runtime: every module's values as at program start, for a
// test fixture that runs many calls in one process.
#pragma once

namespace runtime_reset {

// Start-up's, display's, input's, chat and shell's, time limits', sysop keys', macros'
// values, the call's line values and the PCBoard records, each as at program start. The
// local screen and the port keep theirs (their own start and attach set them).
void reset_all();

} // namespace runtime_reset
