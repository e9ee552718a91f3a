// Bit k is bit k%8 of byte k/8, lowest bit first; a k outside 0..39 reads false and changes
// nothing.
#include "common/bit_map.h"

namespace util {

bool bit_test(const unsigned char (&map)[5], int k) {
  if (k < 0 || k >= 40)
    return false;
  return (map[k / 8] >> (k % 8)) & 1;
}

void bit_set(unsigned char (&map)[5], int k) {
  if (k < 0 || k >= 40)
    return;
  map[k / 8] = static_cast<unsigned char>(map[k / 8] | (1 << (k % 8)));
}

} // namespace util
