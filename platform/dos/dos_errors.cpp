// One table from errno to DOS codes: 0 stays 0 and what it does not list is a general failure.
// ENOENT is always "file not found"; only host_file, which knows the path, tells a missing folder.
#include "platform/dos/dos_errors.h"

#include <cerrno>

namespace dos_errors {

namespace {

struct Mapping {
  int host;
  int dos;
};

// ENOENT is "file not found" here; host_file tells a missing directory (3) apart,
// since only it knows the path.
constexpr Mapping table[] = {
    {ENOENT, file_not_found},
    {ENOTDIR, path_not_found},
    {ENAMETOOLONG, path_not_found},
    {ELOOP, path_not_found},
    {EMFILE, too_many_open_files},
    {ENFILE, too_many_open_files},
    {EACCES, access_denied},
    {EPERM, access_denied},
    {EISDIR, access_denied},
    {ENOTEMPTY, access_denied},
    {EBADF, invalid_handle},
    {ENOMEM, insufficient_memory},
    {EXDEV, not_same_device},
    {EROFS, write_protected},
    {EIO, general_failure},
    {EBUSY, sharing_violation},
    {ETXTBSY, sharing_violation},
    {EAGAIN, lock_violation},
    {EDEADLK, lock_violation},
    {ENOLCK, lock_violation},
    {ENOSPC, disk_full},
    {EDQUOT, disk_full},
    {EFBIG, disk_full},
    {EEXIST, file_exists},
    {EINVAL, invalid_parameter},
    {ENOSYS, invalid_function},
    {ENXIO, 21},
    {ENODEV, 21}, // drive not ready: a device with nothing behind it
};

} // namespace

int from_errno(int err) {
  if (err == 0)
    return 0;
  for (const Mapping &m : table)
    if (m.host == err)
      return m.dos;
  return general_failure;
}

int from_last_errno() {
  return from_errno(errno);
}

} // namespace dos_errors
