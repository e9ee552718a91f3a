// Fuzz target: telnet IAC decoding of what a line brings, in pieces the input chooses;
// and data escaped for the line decodes back to itself.
#include "fuzz/fuzz_support.h"
#include "platform/port/telnet_iac.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::size_t piece = std::size_t(data[0] % 8) + 1;
  std::string_view bytes = fuzz_support::text(data + 1, size - 1);
  telnet_iac::Decoder d;
  std::string decoded;
  for (std::size_t at = 0; at < bytes.size(); at += piece)
    decoded += telnet_iac::decode(d, bytes.substr(at, piece));
  fuzz_support::check(decoded.size() <= bytes.size(), "decoding never adds bytes");
  telnet_iac::Decoder fresh;
  fuzz_support::check(telnet_iac::decode(fresh, telnet_iac::escape(bytes)) == bytes,
                      "escaped data decodes to itself");
  return 0;
}
