// Microsoft Binary Format doubles: the 8-byte numbers of the PCBoard records read as
// numbers and numbers written as them.
#pragma once

#include <cstdint>

namespace util {

// An 8-byte Microsoft Binary Format double (exponent in byte 7, sign and mantissa
// in bytes 6 down to 2) as a number, and that number truncated to 32 bits
// (towards zero; out-of-range values are clamped).
double mbf_double_value(const unsigned char (&mbf)[8]);
std::int32_t mbf_double_to_real(const unsigned char (&mbf)[8]);
// The other way: a number as an 8-byte MBF double (0 gives eight zero bytes).
void real_to_mbf_double(double value, unsigned char (&mbf)[8]);

} // namespace util
