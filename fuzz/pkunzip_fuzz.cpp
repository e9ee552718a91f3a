// Fuzz target: PKUNZIP on an archive of any bytes in the scratch folder, extracting every
// member or one named member into a folder there; nothing may land outside that folder.
#include "fuzz/fuzz_support.h"
#include "shell/host_io.h"
#include "shell/pkunzip.h"

#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0)
    return 0;
  static const int null_fd = open("/dev/null", O_WRONLY);
  static const bool ready = [] {
    // Names without a folder land here, never in the fuzzer's own folder.
    return chdir(fuzz_support::scratch().c_str()) == 0;
  }();
  fuzz_support::check(ready && null_fd >= 0, "the scratch folder and /dev/null");
  fuzz_support::clear();
  const std::string archive = fuzz_support::put("IN.ZIP", fuzz_support::text(data + 1, size - 1));
  const std::string out = fuzz_support::path("OUT");
  std::filesystem::create_directory(out);
  std::vector<std::string> args{"-o", archive, out + "/"};
  if (data[0] & 1)
    args.push_back("A.0"); // one member: the direct read of the directory first
  else if (data[0] & 2)
    args.push_back("*.*");
  host_io::Streams io{null_fd, null_fd, null_fd};
  pkunzip::run(args, io);
  for (const auto &e : std::filesystem::directory_iterator(fuzz_support::scratch()))
    fuzz_support::check(e.path().filename() == "IN.ZIP" || e.path().filename() == "OUT",
                        "nothing is written beside the destination");
  return 0;
}
