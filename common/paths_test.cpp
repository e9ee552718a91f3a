// Tests of the path texts: joining a directory and a name, putting a name together,
// and the cut to a path text's length.
#include "common/paths.h"

#include <gtest/gtest.h>

namespace {

TEST(Paths, JoinPathAndConcatName) {
  EXPECT_EQ(util::join_path("C:\\PCB\\", "X"), "C:\\PCB\\X");
  EXPECT_EQ(util::join_path("C:\\PCB", "X"), "C:\\PCB\\X");
  EXPECT_EQ(util::join_path("", "X"), "\\X");
  EXPECT_EQ(util::join_path("/srv/bbs/", "X"), "/srv/bbs/X");
  // Host paths are kept whole far beyond DOS's 45 characters, up to the longest text.
  EXPECT_EQ(util::join_path(std::string(50, 'd'), "NAME"), std::string(50, 'd') + "\\NAME");
  EXPECT_EQ(util::join_path(std::string(250, 'd'), "LONGNAME"), std::string(250, 'd') + "\\LONG");
  EXPECT_EQ(util::concat_name("C:\\W\\", "CAR1", ".ZIP"), "C:\\W\\CAR1.ZIP");
  EXPECT_EQ(util::concat_name(std::string(254, 'd'), "AB", ".C").size(), 255u);
}

} // namespace
