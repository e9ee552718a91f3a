// PKUNZIP: extracting members of a ZIP archive (names compared raw, in any letter case)
// into a directory, each written under a temporary name and renamed into place.
#include "shell/pkunzip.h"

#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/host_file.h"
#include "shell/dos_wildcard.h"
#include "shell/names.h"
#include "shell/zip_directory.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <zip.h>

namespace pkunzip {

namespace {

struct Options {
  bool overwrite = false;
  std::string archive;              // DOS name
  std::string dest;                 // DOS name of the directory ("" the current one)
  std::vector<std::string> members; // DOS names, maybe with wildcards
};

struct Outcome {
  int code = done;
  int matched = 0; // members that fit a pattern, written or not
};

bool looks_like_directory(const std::string &word) {
  char last = word.back();
  if (last == '\\' || last == '/' || (word.size() == 2 && last == ':'))
    return true;
  std::string host;
  return names::to_host(word, host) && host_file::is_directory(host);
}

bool parse(const std::vector<std::string> &args, Options &o, const host_io::Streams &io) {
  for (const std::string &a : args) {
    if (a.empty()) { // "" names no archive, member or directory
      host_io::print(io.err, "PKUNZIP: empty parameter\n");
      return false;
    }
    if (a.size() > 1 && a[0] == '-') {
      for (char c : a.substr(1)) {
        char s = char(c | 0x20);
        if (s == 'o')
          o.overwrite = true;
        else if (s != 'e') {
          host_io::print(io.err, "PKUNZIP: unknown switch -" + std::string(1, c) + "\n");
          return false;
        }
      }
    } else if (o.archive.empty()) {
      o.archive = a;
    } else if (looks_like_directory(a)) {
      o.dest = a;
    } else {
      o.members.push_back(a);
    }
  }
  if (o.archive.empty()) {
    host_io::print(io.err, "PKUNZIP: no archive named\n");
    return false;
  }
  return true;
}

// Which stored names the member patterns stand for. A pattern without a directory matches
// the stored name's last component; one with a directory the whole name.
struct Matcher {
  struct Spec {
    std::string pattern; // separators as /
    bool with_dir, wildcards;
  };
  std::vector<Spec> specs;

  explicit Matcher(const std::vector<std::string> &given) {
    for (const std::string &g : given) {
      Spec s{g, g.find_first_of("\\/") != std::string::npos, dos_wildcard::has_wildcards(g)};
      for (char &c : s.pattern)
        if (c == '\\')
          c = '/';
      specs.push_back(std::move(s));
    }
  }

  // The common case, one plain name against each of many members: the stored name must
  // end with it, in any letter case, right after a separator or at its start.
  static bool ends_as_component(std::string_view stored, std::string_view name) {
    if (stored.size() < name.size())
      return false;
    std::size_t at = stored.size() - name.size();
    if (at > 0 && stored[at - 1] != '/' && stored[at - 1] != '\\')
      return false;
    return names::same_ignoring_case(stored.substr(at), name);
  }

  bool operator()(std::string_view stored) const {
    if (stored.empty() || stored.back() == '/')
      return false; // a directory entry
    if (specs.empty())
      return true;
    for (const Spec &s : specs) {
      if (!s.with_dir && !s.wildcards) {
        if (ends_as_component(stored, s.pattern))
          return true;
        continue;
      }
      std::string full(stored);
      for (char &c : full)
        if (c == '\\')
          c = '/';
      if (dos_wildcard::matches(s.pattern,
                                s.with_dir ? std::string_view(full) : names::base_name(full)))
        return true;
    }
    return false;
  }
};

// A stored name that would leave the destination or name a device is not written.
bool safe_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..")
    return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == ':')
      return false;
  return !dos_names::is_device_name(name);
}

int code_of_open_error(int ze) {
  switch (ze) {
  case ZIP_ER_NOENT:
  case ZIP_ER_OPEN:
  case ZIP_ER_NOZIP:
    return not_found;
  case ZIP_ER_MEMORY:
    return no_memory;
  default:
    return damaged;
  }
}

// An archive cut short has lost its end record, so libzip takes it for no archive at all;
// one that still starts with a member's local header is a damaged archive.
bool starts_like_an_archive(const std::string &host) {
  std::FILE *f = std::fopen(host.c_str(), "rb");
  if (!f)
    return false;
  unsigned char head[4] = {};
  bool zip = std::fread(head, 1, sizeof head, f) == sizeof head && head[0] == 'P' &&
             head[1] == 'K' && head[2] == 3 && head[3] == 4;
  std::fclose(f);
  return zip;
}

// ---- How much a member may unpack to ----
// Lists and style files are kilobytes: a member beyond the bound, or one that unpacks to
// far more than its packed size, is refused before it can fill the disk. The bound is
// checked against the sizes the archive declares and again against the bytes inflated,
// so a header that lies gets no further.

constexpr std::uint64_t default_max_member_bytes = 32ull << 20;
constexpr std::uint64_t ratio_floor_bytes = 1ull << 20; // smaller members cannot do harm
constexpr std::uint64_t max_ratio = 200;

// VELMCMD_MAX_MEMBER_BYTES: a positive whole number of bytes; otherwise the default.
std::uint64_t max_member_bytes() {
  std::string v = host_file::environment("VELMCMD_MAX_MEMBER_BYTES");
  std::uint64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9' || n > (UINT64_MAX - 9) / 10)
      return default_max_member_bytes;
    n = n * 10 + std::uint64_t(c - '0');
  }
  return n > 0 ? n : default_max_member_bytes;
}

// Why `size` unpacked bytes of a member packed in `packed` bytes are too many; empty
// when they are not.
std::string too_much(std::uint64_t size, std::uint64_t packed, std::uint64_t max) {
  if (size > max)
    return "more than " + std::to_string(max) + " bytes (VELMCMD_MAX_MEMBER_BYTES)";
  if (size > ratio_floor_bytes && size / std::max<std::uint64_t>(packed, 1) >= max_ratio)
    return "unpacks to more than " + std::to_string(max_ratio) + " times its packed size";
  return {};
}

int code_of_write_error(int dos_error) {
  return dos_error == dos_errors::file_not_found || dos_error == dos_errors::path_not_found
             ? not_found
             : disk_full;
}

// Writes one member to dest under its stored name.
int extract(zip_t *za, zip_uint64_t index, const Options &o, const host_io::Streams &io,
            Outcome &out) {
  ++out.matched;
  const char *stored = zip_get_name(za, index, ZIP_FL_ENC_RAW);
  std::string_view base = names::base_name(stored ? stored : "");
  if (!safe_file_name(base)) {
    host_io::print(io.err,
                   "PKUNZIP: skipping unsafe name " + std::string(stored ? stored : "") + "\n");
    return warning;
  }
  std::string target;
  if (!names::to_host(names::join(o.dest, base), target)) {
    host_io::print(io.err, "PKUNZIP: path not found: " + o.dest + "\n");
    return not_found;
  }
  if (host_file::exists(target)) {
    if (host_file::is_directory(target)) {
      host_io::print(io.err, "PKUNZIP: a directory is in the way: " + target + "\n");
      return disk_full;
    }
    if (!o.overwrite) {
      host_io::print(io.out, "PKUNZIP: " + std::string(base) + " exists, skipped\n");
      return done;
    }
  }
  zip_stat_t st;
  zip_stat_init(&st);
  zip_stat_index(za, index, ZIP_FL_ENC_RAW, &st);
  const std::uint64_t max = max_member_bytes();
  const std::uint64_t packed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
  if (std::string why = too_much((st.valid & ZIP_STAT_SIZE) ? st.size : 0, packed, max);
      !why.empty()) {
    host_io::print(io.err, "PKUNZIP: " + std::string(base) + " refused: " + why + "\n");
    return bad_member;
  }
  zip_file_t *zf = zip_fopen_index(za, index, 0);
  if (!zf) {
    host_io::print(io.err, std::string("PKUNZIP: cannot read ") + std::string(base) + ": " +
                               zip_strerror(za) + "\n");
    return zip_error_code_zip(zip_get_error(za)) == ZIP_ER_MEMORY ? no_memory : damaged;
  }
  // A device or FIFO in the member's place is written as it stands, never replaced; a
  // link there is replaced itself, so that it cannot lead the member out of dest.
  host_file::Replacement out_file;
  if (!host_file::begin_replace(target, "velmcmd", out_file, false)) {
    int error = host_file::last_error(); // before printing, which is a write of its own
    zip_fclose(zf);
    host_io::print(io.err, "PKUNZIP: cannot create " + target + "\n");
    return code_of_write_error(error);
  }
  int code = done;
  std::uint64_t unpacked = 0;
  static char buffer[1 << 16];
  for (;;) {
    zip_int64_t n = zip_fread(zf, buffer, sizeof buffer);
    if (n < 0) {
      host_io::print(io.err, std::string("PKUNZIP: ") + std::string(base) + ": " +
                                 zip_file_strerror(zf) + "\n");
      code = damaged;
      break;
    }
    if (n == 0)
      break;
    unpacked += std::uint64_t(n);
    if (std::string why = too_much(unpacked, packed, max); !why.empty()) {
      host_io::print(io.err, "PKUNZIP: " + std::string(base) + " refused: " + why + "\n");
      code = bad_member;
      break;
    }
    if (host_file::write(out_file.fd, buffer, std::size_t(n)) != long(n)) {
      host_io::print(io.err, "PKUNZIP: cannot write " + target + "\n");
      code = disk_full;
      break;
    }
  }
  if (zip_fclose(zf) != 0 && code == done)
    code = damaged;
  if (code != done) {
    host_file::abandon_replace(out_file); // no partial file is left
    return code;
  }
  // The old copy is removed just before the new one is renamed into place, which is not
  // one atomic step: a reader never sees a partly written file, but between the two it
  // finds no file of that name, and a run ended there leaves only the temporary file.
  // Renaming over the old copy would close that gap, but on ext4 it makes the kernel
  // write the new data out at once, which costs each run more than the extraction.
  std::int64_t mtime = (st.valid & ZIP_STAT_MTIME) ? std::int64_t(st.mtime) : -1;
  if (!host_file::commit_replace(out_file, mtime, true)) {
    int error = host_file::last_error();
    host_io::print(io.err, "PKUNZIP: cannot write " + target + "\n");
    return code_of_write_error(error);
  }
  host_io::print(io.out,
                 std::string(st.comp_method == ZIP_CM_STORE ? " Extracting: " : "  Inflating: ") +
                     std::string(base) + "\n");
  return done;
}

// Every matching member of an open archive.
void extract_matching(zip_t *za, const Options &o, const host_io::Streams &io, Outcome &out) {
  Matcher matches(o.members);
  zip_int64_t count = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < count && out.code == done; ++i) {
    const char *stored = zip_get_name(za, zip_uint64_t(i), ZIP_FL_ENC_RAW);
    if (stored && matches(stored))
      out.code = extract(za, zip_uint64_t(i), o, io, out);
  }
}

// ---- One member of a large archive ----
// Opening an archive reads its whole central directory into a table, at a cost that
// grows with the number of members. For a single named member the directory is scanned
// here instead, and libzip reads a small archive made of that member's local header and
// data (read from the real file) followed by a one-member directory.

struct Window {
  std::FILE *file;
  std::uint64_t start, length; // the member's bytes in the real file
  std::string tail;            // the one-member directory and end record
  std::uint64_t pos = 0;
  zip_error_t error;
};

zip_int64_t window_source(void *state, void *data, zip_uint64_t len, zip_source_cmd_t cmd) {
  Window &w = *static_cast<Window *>(state);
  std::uint64_t total = w.length + w.tail.size();
  switch (cmd) {
  case ZIP_SOURCE_OPEN:
    w.pos = 0;
    return 0;
  case ZIP_SOURCE_READ: {
    std::uint64_t want = std::min<std::uint64_t>(len, total - w.pos), got = 0;
    char *to = static_cast<char *>(data);
    if (w.pos < w.length) {
      std::uint64_t part = std::min(want, w.length - w.pos);
      if (::fseeko(w.file, off_t(w.start + w.pos), SEEK_SET) != 0 ||
          std::fread(to, 1, part, w.file) != part) {
        zip_error_set(&w.error, ZIP_ER_READ, errno);
        return -1;
      }
      got = part;
    }
    if (got < want) {
      std::uint64_t from = w.pos + got - w.length;
      w.tail.copy(to + got, want - got, from);
      got = want;
    }
    w.pos += got;
    return zip_int64_t(got);
  }
  case ZIP_SOURCE_CLOSE:
  case ZIP_SOURCE_FREE:
    return 0;
  case ZIP_SOURCE_STAT: {
    zip_stat_t *st = static_cast<zip_stat_t *>(data);
    zip_stat_init(st);
    st->size = total;
    st->valid |= ZIP_STAT_SIZE;
    return sizeof *st;
  }
  case ZIP_SOURCE_ERROR:
    return zip_error_to_data(&w.error, data, len);
  case ZIP_SOURCE_SEEK: {
    zip_int64_t to = zip_source_seek_compute_offset(w.pos, total, data, len, &w.error);
    if (to < 0)
      return -1;
    w.pos = std::uint64_t(to);
    return 0;
  }
  case ZIP_SOURCE_TELL:
    return zip_int64_t(w.pos);
  case ZIP_SOURCE_SUPPORTS:
    return zip_source_make_command_bitmap(
        ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
        ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
  default:
    zip_error_set(&w.error, ZIP_ER_OPNOTSUPP, 0);
    return -1;
  }
}

// True when the single member was handled here (out says how); false leaves the
// archive to the full reader.
bool extract_one_directly(const std::string &host, const Options &o, const host_io::Streams &io,
                          Outcome &out) {
  std::FILE *f = std::fopen(host.c_str(), "rb");
  if (!f)
    return false;
  zip_directory::Member m;
  Matcher matches(o.members);
  auto wanted = [&](std::string_view name) { return matches(name); };
  bool handled = false;
  if (zip_directory::find_one(f, wanted, m) == zip_directory::Found::one) {
    std::uint64_t header = zip_directory::local_header_size(f, m.local_offset);
    if (header != 0) {
      Window w;
      w.file = f;
      w.start = m.local_offset;
      w.length = header + m.compressed_size;
      w.tail = zip_directory::one_member_directory(m, w.length);
      zip_error_init(&w.error);
      zip_error_t err;
      zip_error_init(&err);
      zip_source_t *src = zip_source_function_create(window_source, &w, &err);
      zip_t *za = src ? zip_open_from_source(src, ZIP_RDONLY, &err) : nullptr;
      if (za) {
        out.code = extract(za, 0, o, io, out);
        zip_discard(za);
        handled = true;
      } else if (src) {
        zip_source_free(src);
      }
      zip_error_fini(&err);
      zip_error_fini(&w.error);
    }
  }
  std::fclose(f);
  return handled;
}

} // namespace

int run(const std::vector<std::string> &args, const host_io::Streams &io) {
  Options o;
  if (!parse(args, o, io))
    return bad_parameters;
  std::string host;
  bool found = names::to_host(o.archive, host) && host_file::is_plain_file(host);
  if (!found && !names::has_extension(o.archive))
    found = names::to_host(o.archive + ".ZIP", host) && host_file::is_plain_file(host);
  if (!found) {
    host_io::print(io.err, "PKUNZIP: archive not found: " + o.archive + "\n");
    return not_found;
  }
  Outcome out;
  bool single = o.members.size() == 1 && !dos_wildcard::has_wildcards(o.members[0]);
  if (!(single && extract_one_directly(host, o, io, out))) {
    int ze = 0;
    zip_t *za = zip_open(host.c_str(), ZIP_RDONLY, &ze);
    if (!za) {
      zip_error_t err;
      zip_error_init_with_code(&err, ze);
      host_io::print(io.err, "PKUNZIP: " + o.archive + ": " + zip_error_strerror(&err) + "\n");
      zip_error_fini(&err);
      return ze == ZIP_ER_NOZIP && starts_like_an_archive(host) ? damaged : code_of_open_error(ze);
    }
    extract_matching(za, o, io, out);
    zip_discard(za);
  }
  if (out.code == done && out.matched == 0) {
    host_io::print(io.err, "PKUNZIP: no matching member in " + o.archive + "\n");
    return no_member;
  }
  return out.code;
}

} // namespace pkunzip
