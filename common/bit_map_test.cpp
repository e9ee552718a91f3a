// Tests of the 5-byte bit maps: bits set and read, those outside the map ignored.
#include "common/bit_map.h"

#include <gtest/gtest.h>

namespace {

TEST(BitMap, BitMaps) {
  unsigned char map[5] = {};
  util::bit_set(map, 0);
  util::bit_set(map, 9);
  util::bit_set(map, 39);
  util::bit_set(map, 40); // outside the map: nothing
  util::bit_set(map, -1);
  EXPECT_EQ(map[0], 0x01);
  EXPECT_EQ(map[1], 0x02);
  EXPECT_EQ(map[4], 0x80);
  EXPECT_TRUE(util::bit_test(map, 9));
  EXPECT_FALSE(util::bit_test(map, 8));
  EXPECT_FALSE(util::bit_test(map, 40));
}

} // namespace
