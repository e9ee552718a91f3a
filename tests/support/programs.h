// Test support: the programs the build makes, found under the build folder, and the check
// that fails a test loudly, naming the path, when one it needs is not there.
#pragma once

#include <string>

namespace test_support {

// The build folder's path of a program (relative: "door/velmoran"); not checked.
std::string program_path(const std::string &relative);
// The path when it names a program that can be run; else throws std::runtime_error
// naming the path looked for (a test fails with it, a bench ends with it).
const std::string &require_program(const std::string &path);
// program_path, checked.
std::string built(const std::string &relative);

std::string built_door();        // velmoran
std::string built_interpreter(); // velmcmd, what COMSPEC names
std::string built_mkdb();        // velmoran-mkdb
std::string built_editor();      // velmedit
std::string built_pcbconv();     // pcbconv

} // namespace test_support
