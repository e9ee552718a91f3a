// Names from outside the board: cleaned to what the USERS record holds, and never the
// sysop's, whatever their letter case or spacing.
#include "node/caller_name.h"

#include <gtest/gtest.h>

namespace {

TEST(CallerName, CleanedToPrintableTextOfTheRecordsWidth) {
  const std::pair<std::string, std::string> cases[] = {
      {"Jane Doe", "Jane Doe"},
      {"  Jane   Doe  ", "Jane Doe"},
      {std::string("Ja\x1b[2Jne\r\n\0Doe", 14), "Ja[2JneDoe"},
      {"J\xe9r\xf4me", "Jrme"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "ABCDEFGHIJKLMNOPQRSTUVWXY"},
      {"ABCDEFGHIJKLMNOPQRSTUVWX YZ", "ABCDEFGHIJKLMNOPQRSTUVWX"}, // no space left at the cut
      {"\x01\x02\x7f", ""},
  };
  for (const auto &[raw, clean] : cases)
    EXPECT_EQ(clean, caller_name::cleaned(raw).str()) << raw;
}

TEST(CallerName, TheSysopsNamesAndAnEmptyNameAreRefused) {
  struct Case {
    const char *name;
    const char *board_sysop;
    bool refused;
  };
  const Case cases[] = {
      {"SYSOP", "", true},
      {"sysop", "CAPTAIN NEMO", true},
      {"Captain Nemo", "CAPTAIN NEMO", true},
      {"CAPTAIN NEMO", " Captain Nemo ", true},
      {"", "", true},
      {"JANE DOE", "CAPTAIN NEMO", false},
      {"SYSOPS", "", false},
      {"GUEST", "", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.refused, !caller_name::refusal(c.name, c.board_sysop).empty()) << c.name;
}

} // namespace
