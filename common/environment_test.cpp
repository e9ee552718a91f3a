// Tests of the environment switch: only a value that reads "ON" (any case) turns a
// feature on.
#include "common/environment.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

TEST(Environment, EnvIsOn) {
  setenv("ZELDEBUG", "on", 1);
  EXPECT_TRUE(util::env_is_on("ZELDEBUG"));
  setenv("ZELDEBUG", "ONE", 1);
  EXPECT_FALSE(util::env_is_on("ZELDEBUG"));
  unsetenv("ZELDEBUG");
  EXPECT_FALSE(util::env_is_on("ZELDEBUG"));
}

} // namespace
