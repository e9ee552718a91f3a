// A member is written under its base name only, and skipped when that is empty, "." or "..",
// a device, or holds a colon or control byte. Its size is bounded before and while it inflates;
// the temporary file takes the name only when size and CRC are right, or nothing is left.
#include "shell/pkunzip.h"

#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/host_file.h"
#include "shell/dos_wildcard.h"
#include "shell/names.h"
#include "shell/zip_directory.h"

#include <algorithm>
#include <cstdint>
#include <zlib.h>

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
  struct Pattern {
    std::string pattern; // separators as /
    bool with_dir, wildcards;
    std::uint32_t tail = 0; // folded_tail of a plain pattern of four or more characters
  };
  std::vector<Pattern> patterns;

  explicit Matcher(const std::vector<std::string> &given) {
    for (const std::string &g : given) {
      Pattern s{g, g.find_first_of("\\/") != std::string::npos, dos_wildcard::has_wildcards(g)};
      for (char &c : s.pattern)
        if (c == '\\')
          c = '/';
      if (!s.with_dir && !s.wildcards && s.pattern.size() >= sizeof s.tail)
        s.tail = zip_directory::folded_tail(s.pattern);
      patterns.push_back(std::move(s));
    }
  }

  // What the directory's scan may pass over: with one plain pattern, a name shorter than
  // it or whose folded tail differs (a stored name the pattern ends cannot differ there),
  // so that most members are passed over on one compare without being looked at here.
  zip_directory::NameFilter filter() const {
    if (patterns.size() != 1 || patterns[0].with_dir || patterns[0].wildcards)
      return {};
    const Pattern &p = patterns[0];
    return {p.pattern.size(), p.pattern.size() >= sizeof p.tail, p.tail};
  }

  // The common case, one plain name against each of many members: the stored name must
  // end with it, in any letter case, right after a separator or at its start.
  static bool ends_as_component(std::string_view stored, const Pattern &p) {
    const std::string_view name = p.pattern;
    if (stored.size() < name.size())
      return false;
    if (name.size() >= sizeof p.tail && zip_directory::folded_tail(stored) != p.tail)
      return false;
    std::size_t at = stored.size() - name.size();
    if (at > 0 && stored[at - 1] != '/' && stored[at - 1] != '\\')
      return false;
    return names::same_ignoring_case(stored.substr(at), name);
  }

  bool operator()(std::string_view stored) const {
    if (stored.empty() || stored.back() == '/')
      return false; // a directory entry
    if (patterns.empty())
      return true;
    for (const Pattern &s : patterns) {
      if (!s.with_dir && !s.wildcards) {
        if (ends_as_component(stored, s))
          return true;
        continue;
      }
      if (!s.with_dir) {
        if (dos_wildcard::matches(s.pattern, names::base_name(stored)))
          return true;
        continue;
      }
      std::string full(stored); // separators as / for a pattern with a directory
      for (char &c : full)
        if (c == '\\')
          c = '/';
      if (dos_wildcard::matches(s.pattern, full))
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

// An archive cut short has lost its end record; one that still starts with a member's
// local header is a damaged archive rather than no archive at all.
bool starts_like_an_archive(const zip_directory::Archive &a) {
  char head[4] = {};
  return zip_directory::read_at(a, 0, head, sizeof head) && head[0] == 'P' && head[1] == 'K' &&
         head[2] == 3 && head[3] == 4;
}

// ---- How much a member, and a whole run, may unpack to ----
// Lists and style files are kilobytes: a member beyond the bound, or one that unpacks to
// far more than its packed size, is refused before it can fill the disk, and so is the
// member that would take the run's total past the run's bound (many members each within
// theirs). The bounds are checked against the sizes the archive declares and again
// against the bytes inflated, so a header that lies gets no further. Members written
// before the one refused stay: each is whole and checked.

constexpr std::uint64_t default_max_member_bytes = 32ull << 20;
constexpr std::uint64_t default_max_run_bytes = 256ull << 20; // eight members at their bound
constexpr std::uint64_t ratio_floor_bytes = 1ull << 20;       // smaller members cannot do harm
constexpr std::uint64_t max_ratio = 200;

// A bound from the environment: a positive whole number of bytes; otherwise the default.
std::uint64_t bytes_setting(const char *variable, std::uint64_t default_bytes) {
  std::string v = host_file::environment(variable);
  std::uint64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9' || n > (UINT64_MAX - 9) / 10)
      return default_bytes;
    n = n * 10 + std::uint64_t(c - '0');
  }
  return n > 0 ? n : default_bytes;
}

struct Bounds {
  std::uint64_t member = 0;   // VELMCMD_MAX_MEMBER_BYTES
  std::uint64_t run = 0;      // VELMCMD_MAX_RUN_BYTES
  std::uint64_t run_left = 0; // what the run may still write
};

Bounds bounds_of_run() {
  Bounds b;
  b.member = bytes_setting("VELMCMD_MAX_MEMBER_BYTES", default_max_member_bytes);
  b.run = b.run_left = bytes_setting("VELMCMD_MAX_RUN_BYTES", default_max_run_bytes);
  return b;
}

// Why `size` unpacked bytes of a member packed in `packed` bytes are too many; empty
// when they are not.
std::string too_much(std::uint64_t size, std::uint64_t packed, const Bounds &b) {
  if (size > b.member)
    return "more than " + std::to_string(b.member) + " bytes (VELMCMD_MAX_MEMBER_BYTES)";
  if (size > ratio_floor_bytes && size / std::max<std::uint64_t>(packed, 1) >= max_ratio)
    return "unpacks to more than " + std::to_string(max_ratio) + " times its packed size";
  if (size > b.run_left)
    return "the run would write more than " + std::to_string(b.run) +
           " bytes (VELMCMD_MAX_RUN_BYTES)";
  return {};
}

int code_of_write_error(int dos_error) {
  return dos_error == dos_errors::file_not_found || dos_error == dos_errors::path_not_found
             ? not_found
             : disk_full;
}

// A member chosen in the directory scan, kept until it is written (its entry's views
// into the directory are cleared: they would not outlive the scan).
struct Member {
  std::string name;
  zip_directory::Entry entry;
};

constexpr std::uint16_t method_stored = 0, method_deflated = 8;
constexpr std::uint16_t flag_encrypted = 1;

// Writes the member's bytes (stored, or inflated) to fd, counting them against the bound
// and checking them against the directory's size and CRC. Gives the exit code; why says
// what went wrong.
int unpack(const zip_directory::Archive &a, const zip_directory::Entry &e, std::uint64_t data,
           int fd, const Bounds &bounds, std::string &why) {
  static unsigned char in[1 << 16], inflated[1 << 16];
  const bool deflated = e.method == method_deflated;
  z_stream z{};
  if (deflated && inflateInit2(&z, -MAX_WBITS) != Z_OK) {
    why = "out of memory";
    return no_memory;
  }
  std::uint64_t left = e.compressed_size, at = data, unpacked = 0;
  uLong crc = crc32(0, nullptr, 0);
  int code = done;
  bool ended = false;
  while (code == done && !ended) {
    if ((deflated ? z.avail_in == 0 : true) && left > 0) {
      const std::size_t n = std::size_t(std::min<std::uint64_t>(left, sizeof in));
      if (!zip_directory::read_at(a, at, in, n)) {
        why = "cannot be read";
        code = damaged;
        break;
      }
      at += n;
      left -= n;
      z.next_in = in;
      z.avail_in = uInt(n);
    }
    const unsigned char *chunk = in;
    std::size_t got = 0;
    if (deflated) {
      z.next_out = inflated;
      z.avail_out = sizeof inflated;
      const int zr = inflate(&z, Z_NO_FLUSH);
      if (zr != Z_OK && zr != Z_STREAM_END) {
        why = zr == Z_MEM_ERROR ? "out of memory" : "damaged data";
        code = zr == Z_MEM_ERROR ? no_memory : damaged;
        break;
      }
      ended = zr == Z_STREAM_END;
      chunk = inflated;
      got = sizeof inflated - z.avail_out;
    } else {
      got = z.avail_in;
      z.avail_in = 0;
      ended = left == 0;
    }
    unpacked += got;
    if (std::string w = too_much(unpacked, e.compressed_size, bounds); !w.empty()) {
      why = "refused: " + w;
      code = bad_member;
      break;
    }
    crc = crc32(crc, chunk, uInt(got));
    if (got > 0 && host_file::write(fd, chunk, got) != long(got)) {
      why = "cannot be written";
      code = disk_full;
    }
  }
  if (deflated)
    inflateEnd(&z);
  if (code == done && (unpacked != e.size || crc != e.crc)) {
    why = unpacked != e.size ? "damaged data (wrong size)" : "damaged data (CRC error)";
    code = damaged;
  }
  return code;
}

// Writes one member to dest under its stored name.
int extract(const zip_directory::Archive &a, const Member &m, const Options &o,
            const host_io::Streams &io, Bounds &bounds, Outcome &out) {
  ++out.matched;
  std::string_view base = names::base_name(m.name);
  if (!safe_file_name(base)) {
    host_io::print(io.err, "PKUNZIP: skipping unsafe name " + m.name + "\n");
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
  const zip_directory::Entry &e = m.entry;
  if (std::string why = too_much(e.size, e.compressed_size, bounds); !why.empty()) {
    host_io::print(io.err, "PKUNZIP: " + std::string(base) + " refused: " + why + "\n");
    return bad_member;
  }
  const std::uint64_t data = zip_directory::data_offset(a, e);
  const char *unreadable = data == 0                    ? "no local header"
                           : (e.flags & flag_encrypted) ? "encrypted"
                           : e.method != method_stored && e.method != method_deflated
                               ? "compression method not supported"
                               : nullptr;
  if (unreadable) {
    host_io::print(io.err, "PKUNZIP: cannot read " + std::string(base) + ": " + unreadable + "\n");
    return damaged;
  }
  // A device or FIFO in the member's place is written as it stands, never replaced; a
  // link there is replaced itself, so that it cannot lead the member out of dest.
  host_file::Replacement out_file;
  if (!host_file::begin_replace(target, "velmcmd", out_file, false)) {
    int error = host_file::last_error(); // before printing, which is a write of its own
    host_io::print(io.err, "PKUNZIP: cannot create " + target + "\n");
    return code_of_write_error(error);
  }
  std::string why;
  if (int code = unpack(a, e, data, out_file.fd, bounds, why); code != done) {
    host_file::abandon_replace(out_file); // no partial file is left
    host_io::print(io.err, "PKUNZIP: " + std::string(base) + ": " + why + "\n");
    return code;
  }
  // The old copy is removed just before the new one is renamed into place, which is not
  // one atomic step: a reader never sees a partly written file, but between the two it
  // finds no file of that name, and a run ended there leaves only the temporary file.
  // Renaming over the old copy would close that gap, but on ext4 it makes the kernel
  // write the new data out at once, which costs each run more than the extraction.
  if (!host_file::commit_replace(out_file, zip_directory::unix_time(e.dos_date, e.dos_time),
                                 true)) {
    int error = host_file::last_error();
    host_io::print(io.err, "PKUNZIP: cannot write " + target + "\n");
    return code_of_write_error(error);
  }
  bounds.run_left -= e.size; // unpack checked that it wrote e.size bytes, within run_left
  host_io::print(io.out,
                 std::string(e.method == method_stored ? " Extracting: " : "  Inflating: ") +
                     std::string(base) + "\n");
  return done;
}

// The members the patterns choose, in the directory's order, found in one pass over it;
// false when the directory is damaged.
bool choose_members(zip_directory::Archive &a, const Options &o, std::vector<Member> &chosen) {
  const Matcher matches(o.members);
  const zip_directory::NameFilter filter = matches.filter();
  std::string_view name;
  zip_directory::Step step;
  while ((step = zip_directory::next_name(a, name, filter)) == zip_directory::Step::entry) {
    if (!matches(name))
      continue;
    Member m{std::string(name), {}};
    zip_directory::entry_of_last(a, m.entry);
    m.entry.name = m.entry.record = m.entry.extra = {};
    chosen.push_back(std::move(m));
  }
  return step == zip_directory::Step::end;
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
  zip_directory::Archive a;
  const zip_directory::Opened opened = zip_directory::open(host, a);
  if (opened != zip_directory::Opened::ok) {
    const bool cut_short = opened == zip_directory::Opened::not_zip && starts_like_an_archive(a);
    host_io::print(io.err, "PKUNZIP: " + o.archive + ": " +
                               (opened == zip_directory::Opened::unreadable ? "cannot be read"
                                : opened == zip_directory::Opened::not_zip && !cut_short
                                    ? "not a ZIP archive"
                                    : "damaged archive") +
                               "\n");
    zip_directory::close(a);
    return opened == zip_directory::Opened::damaged || cut_short ? damaged : not_found;
  }
  std::vector<Member> chosen;
  if (!choose_members(a, o, chosen)) {
    host_io::print(io.err, "PKUNZIP: " + o.archive + ": damaged central directory\n");
    zip_directory::close(a);
    return damaged;
  }
  Outcome out;
  Bounds bounds = bounds_of_run();
  for (const Member &m : chosen) {
    out.code = extract(a, m, o, io, bounds, out);
    if (out.code != done)
      break;
  }
  zip_directory::close(a);
  if (out.code == done && out.matched == 0) {
    host_io::print(io.err, "PKUNZIP: no matching member in " + o.archive + "\n");
    return no_member;
  }
  return out.code;
}

} // namespace pkunzip
