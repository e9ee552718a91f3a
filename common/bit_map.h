// Bit maps: the 5-byte maps of 40 flags in the PCBoard records, one bit read or set.
// A bit outside the map reads false and sets nothing.
#pragma once

namespace util {

// Bit (k mod 8) of byte (k div 8) of a 5-byte map; k outside 0-39 reads false and
// sets nothing.
bool bit_test(const unsigned char (&map)[5], int k);
void bit_set(unsigned char (&map)[5], int k);

} // namespace util
