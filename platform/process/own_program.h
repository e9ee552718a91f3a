// The running program's own file, so that it finds the programs installed beside it.
#pragma once

#include <string>

namespace own_program {

// The folder of the running program's executable (links resolved); empty when the
// system does not say.
std::string folder();

} // namespace own_program
