// Fuzz target: the accounting file (VELMORAN.USR) as any bytes, searched for a name the
// input gives and for SYSOP, as the door does at every call.
#include "common/accounts.h"
#include "common/door_config.h"
#include "fuzz/fuzz_support.h"

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::size_t name_length = std::min<std::size_t>(data[0] % 40, size - 1);
  std::string_view wanted = fuzz_support::text(data + 1, name_length);
  static const bool ready = chdir(fuzz_support::scratch().c_str()) == 0;
  fuzz_support::check(ready, "the scratch folder");
  fuzz_support::put("VELMORAN.USR", fuzz_support::text(data + 1, size - 1));
  door_config::config.UserFile = "VELMORAN.USR";
  const std::int16_t whole = std::int16_t(std::min<std::size_t>((size - 1) / 41, 32767));
  for (std::string_view name : {wanted, std::string_view("SYSOP")}) {
    accounts::UserAccount a;
    std::int16_t n = accounts::find_user(name, a);
    fuzz_support::check(n >= 0 && n <= whole, "a record found is a whole record of the file");
    if (n > 0)
      fuzz_support::check(a.name.view() == name, "the record found has the name");
  }
  return 0;
}
