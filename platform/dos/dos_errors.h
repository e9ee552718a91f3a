// Host error numbers (errno) turned into the DOS error codes that the file layer
// reports and that programs use as exit codes.
#pragma once

namespace dos_errors {

// DOS error codes used by name elsewhere.
constexpr int invalid_function = 1;
constexpr int file_not_found = 2;
constexpr int path_not_found = 3;
constexpr int too_many_open_files = 4;
constexpr int access_denied = 5;
constexpr int invalid_handle = 6;
constexpr int insufficient_memory = 8;
constexpr int invalid_drive = 15;
constexpr int not_same_device = 17;
constexpr int write_protected = 19;
constexpr int read_fault = 30;
constexpr int general_failure = 31;
constexpr int sharing_violation = 32;
constexpr int lock_violation = 33;
constexpr int disk_full = 39;
constexpr int file_exists = 80;
constexpr int invalid_parameter = 87;

// The DOS error code for an errno value (0 gives 0; an unknown errno gives 31).
int from_errno(int err);

// The DOS error code for the calling thread's current errno.
int from_last_errno();

} // namespace dos_errors
