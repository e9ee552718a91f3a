// DOS file names to host paths: both separators, case-insensitive lookup of existing
// components, VELMORAN_DRIVE_X drive letters, and the DOS device names.
#pragma once

#include <string>
#include <string_view>

namespace dos_names {

enum class Device { none, nul, con, prn, aux, lpt, com };

struct Resolved {
  std::string host;             // host path to open; empty when dos_error is set
  Device device = Device::none; // a device name never reaches the file system as a file
  int unit = 0;                 // n of LPTn / COMn (PRN is LPT1)
  int dos_error = 0;            // 0, or the DOS error of the name itself (3: unmapped drive)
};

// Maps a DOS name (or a native Linux path, which passes through) to a host path.
// Each existing component is found in any letter case, an exact match first; the
// components that do not exist keep the case given.
Resolved resolve(std::string_view dos_name);

// True when the name (with or without colon or extension) is a DOS device.
bool is_device_name(std::string_view dos_name);

// DOS compares names without regard to the case of the letters a-z. Defined here, and
// stopping at the first byte that differs: PKUNZIP asks it of every member of an archive.
inline bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x == y)
      continue;
    const unsigned char lower = x | 0x20;
    if ((x ^ y) != 0x20 || lower < 'a' || lower > 'z')
      return false;
  }
  return true;
}

} // namespace dos_names
