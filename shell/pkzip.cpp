// PKZIP: adding files to a ZIP archive under their base names (deflated), replacing a
// member of the same name in any letter case; the archive is replaced whole on success.
#include "shell/pkzip.h"

#include "platform/dos/host_dir.h"
#include "platform/dos/host_file.h"
#include "shell/dos_wildcard.h"
#include "shell/host_io.h"
#include "shell/names.h"

#include <cstdio>
#include <zip.h>

namespace pkzip {

namespace {

// The member stored under name in any letter case, or -1; further ones are deleted, so
// that an archive made elsewhere with doubled names ends with one.
zip_int64_t take_member(zip_t *za, std::string_view name) {
  zip_int64_t found = -1, count = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char *stored = zip_get_name(za, zip_uint64_t(i), ZIP_FL_ENC_RAW);
    if (!stored || !names::same_ignoring_case(stored, name))
      continue;
    if (found < 0)
      found = i;
    else
      zip_delete(za, zip_uint64_t(i));
  }
  return found;
}

bool readable(const std::string &path) {
  int fd = host_file::open(path, 0);
  return fd >= 0 && host_file::close(fd);
}

int code_of_close_error(int ze) {
  switch (ze) {
  case ZIP_ER_READ:
  case ZIP_ER_OPEN:
  case ZIP_ER_NOENT:
  case ZIP_ER_CHANGED:
    return read_failed;
  default:
    return write_failed;
  }
}

} // namespace

int run(const std::vector<std::string> &args, const host_io::Streams &io) {
  std::string archive;
  std::vector<std::string> files;
  for (const std::string &a : args) {
    if (a.size() > 1 && a[0] == '-') {
      if (!names::same_ignoring_case(a, "-a")) {
        host_io::print(io.err, "PKZIP: unknown switch " + a + "\n");
        return bad_parameters;
      }
    } else if (archive.empty()) {
      archive = a;
    } else {
      files.push_back(a);
    }
  }
  if (archive.empty() || files.empty()) {
    host_io::print(io.err, "PKZIP: usage: PKZIP -A ARCHIVE FILE...\n");
    return bad_parameters;
  }
  if (!names::has_extension(archive))
    archive += ".ZIP";
  std::string host;
  if (!names::to_host(archive, host)) {
    host_io::print(io.err, "PKZIP: path not found: " + archive + "\n");
    return write_failed;
  }

  // libzip replaces the archive by a rename: a link to it is followed, so that the file
  // it names is updated and the link stays. (A device or FIFO libzip refuses to open.)
  host = host_file::final_target(host);
  int ze = 0;
  zip_t *za = zip_open(host.c_str(), ZIP_CREATE, &ze);
  if (!za) {
    zip_error_t err;
    zip_error_init_with_code(&err, ze);
    host_io::print(io.err, "PKZIP: " + archive + ": " + zip_error_strerror(&err) + "\n");
    zip_error_fini(&err);
    return ze == ZIP_ER_NOZIP || ze == ZIP_ER_INCONS ? bad_archive : write_failed;
  }

  int code = done, added = 0;
  for (const std::string &pattern : files) {
    std::vector<std::string> paths = dos_wildcard::expand(pattern);
    if (paths.empty()) {
      host_io::print(io.err, "PKZIP: file not found: " + pattern + "\n");
      code = nothing_to_do;
    }
    for (const std::string &path : paths) {
      if (host_dir::same_file(path, host))
        continue; // never the archive into itself
      if (!readable(path)) {
        host_io::print(io.err, "PKZIP: cannot read " + path + "\n");
        zip_discard(za);
        return read_failed;
      }
      std::string name(names::base_name(path));
      zip_source_t *src = zip_source_file(za, path.c_str(), 0, 0);
      zip_int64_t index = take_member(za, name);
      bool replacing = index >= 0;
      bool taken = false; // the archive owns src from here on
      if (src && replacing) {
        taken = zip_file_replace(za, zip_uint64_t(index), src, 0) == 0;
        const char *stored = zip_get_name(za, zip_uint64_t(index), ZIP_FL_ENC_RAW);
        if (taken && stored && name != stored &&
            zip_file_rename(za, zip_uint64_t(index), name.c_str(), ZIP_FL_ENC_CP437) != 0)
          index = -1;
      } else if (src) {
        index = zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_CP437);
        taken = index >= 0;
      }
      if (!taken || index < 0) {
        host_io::print(io.err, "PKZIP: " + name + ": " + zip_strerror(za) + "\n");
        if (src && !taken)
          zip_source_free(src);
        zip_discard(za);
        return write_failed;
      }
      zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
      host_io::print(io.out, (replacing ? "Updating: " : "  Adding: ") + name + "\n");
      ++added;
    }
  }
  if (added == 0) {
    zip_discard(za);
    return code == done ? nothing_to_do : code;
  }
  // libzip writes the new archive to a temporary file and renames it over the old one,
  // so a failed or interrupted run leaves the old archive as it was.
  if (zip_close(za) != 0) {
    host_io::print(io.err, "PKZIP: " + archive + ": " + zip_strerror(za) + "\n");
    int close_code = code_of_close_error(zip_error_code_zip(zip_get_error(za)));
    zip_discard(za);
    return close_code;
  }
  return code;
}

} // namespace pkzip
