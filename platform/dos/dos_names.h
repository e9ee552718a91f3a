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

// DOS compares names without regard to the case of the letters a-z.
bool same_ignoring_case(std::string_view a, std::string_view b);

} // namespace dos_names
