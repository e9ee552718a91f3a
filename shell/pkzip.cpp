// The new archive is written under a temporary name and renamed into place, so a failed write
// leaves the old one; a link is followed to its file, and a device, a FIFO or the archive
// itself is never taken for an archive or a member. Old members are copied, not recompressed.
#include "shell/pkzip.h"

#include "platform/dos/host_dir.h"
#include "platform/dos/host_file.h"
#include "shell/dos_wildcard.h"
#include "shell/host_io.h"
#include "shell/names.h"
#include "shell/zip_directory.h"
#include "shell/zip_writer.h"

#include <algorithm>

namespace pkzip {

namespace {

// One member of the archive to be written: copied from the old archive, or a file
// deflated into it.
struct Planned {
  std::string name;
  bool fresh = false;
  std::string path;           // fresh: the file
  zip_directory::Entry entry; // copied: its record (views cleared)
  std::string extra, comment; // copied: the central record's
};

bool readable(const std::string &path) {
  int fd = host_file::open(path, 0);
  return fd >= 0 && host_file::close(fd);
}

// The members of the old archive, in order; false when it is damaged.
bool read_old(zip_directory::Archive &a, std::vector<Planned> &plan) {
  zip_directory::Entry e;
  zip_directory::Step step;
  while ((step = zip_directory::next(a, e)) == zip_directory::Step::entry) {
    Planned p{std::string(e.name), false, {}, e, std::string(e.extra), {}};
    p.comment = std::string(e.record.substr(46 + e.name.size() + e.extra.size()));
    p.entry.name = p.entry.record = p.entry.extra = {};
    plan.push_back(std::move(p));
  }
  return step == zip_directory::Step::end;
}

// Takes the file in under name: in the place of the first member stored under that name
// in any letter case (further ones go, so that an archive made elsewhere with doubled
// names ends with one), else at the end. True when it replaced one.
bool take_in(std::vector<Planned> &plan, const std::string &name, const std::string &path) {
  Planned fresh{name, true, path, {}, {}, {}};
  auto same = [&](const Planned &p) { return names::same_ignoring_case(p.name, name); };
  auto first = std::find_if(plan.begin(), plan.end(), same);
  if (first == plan.end()) {
    plan.push_back(std::move(fresh));
    return false;
  }
  *first = std::move(fresh);
  plan.erase(std::remove_if(first + 1, plan.end(), same), plan.end());
  return true;
}

int code_of(zip_writer::Result r) {
  return r == zip_writer::Result::read_failed ? read_failed : write_failed;
}

// Writes the planned archive through w; the exit code.
int write_all(zip_writer::Writer &w, const zip_directory::Archive &old,
              const std::vector<Planned> &plan, const host_io::Streams &io) {
  std::string data;
  for (const Planned &p : plan) {
    zip_writer::Result r;
    if (p.fresh) {
      std::int64_t mtime = 0;
      if (!host_file::read_all(p.path, data) || !host_file::modification_time(p.path, mtime)) {
        host_io::print(io.err, "PKZIP: cannot read " + p.path + "\n");
        return read_failed;
      }
      r = zip_write::add_member(w, p.name, data, mtime);
    } else {
      r = zip_writer::copy_member(w, old, p.entry, p.name, p.extra, p.comment);
    }
    if (r != zip_writer::Result::ok) {
      host_io::print(io.err,
                     "PKZIP: " + p.name +
                         (r == zip_writer::Result::too_large     ? ": too large\n"
                          : r == zip_writer::Result::read_failed ? ": cannot be read\n"
                                                                 : ": cannot be written\n"));
      return code_of(r);
    }
  }
  if (zip_write::finish(w) != zip_writer::Result::ok) {
    host_io::print(io.err, "PKZIP: the archive cannot be written\n");
    return write_failed;
  }
  return done;
}

} // namespace

int run_on(const std::vector<std::string> &args, const host_io::Streams &io,
           zip_directory::Archive &old);

int run(const std::vector<std::string> &args, const host_io::Streams &io) {
  zip_directory::Archive old;
  const int code = run_on(args, io, old);
  zip_directory::close(old);
  return code;
}

// The command with the old archive, if any, read through `old`.
int run_on(const std::vector<std::string> &args, const host_io::Streams &io,
           zip_directory::Archive &old) {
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

  // The archive is replaced whole by a rename: a link to it is followed, so that the file
  // it names is updated and the link stays. A device or FIFO is never taken for one.
  host = host_file::final_target(host);
  std::vector<Planned> plan;
  if (host_file::exists(host)) {
    if (!host_file::is_plain_file(host)) {
      host_io::print(io.err, "PKZIP: " + archive + ": not a regular file\n");
      return write_failed;
    }
    const zip_directory::Opened opened = zip_directory::open(host, old);
    if (opened == zip_directory::Opened::unreadable) {
      host_io::print(io.err, "PKZIP: " + archive + ": cannot be read\n");
      return write_failed;
    }
    // An empty file is taken for an empty archive.
    if (old.file_size > 0 && (opened != zip_directory::Opened::ok || !read_old(old, plan))) {
      host_io::print(io.err, "PKZIP: " + archive + ": not a ZIP archive, or a damaged one\n");
      return bad_archive;
    }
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
        return read_failed;
      }
      std::string name(names::base_name(path));
      const bool replacing = take_in(plan, name, path);
      host_io::print(io.out, (replacing ? "Updating: " : "  Adding: ") + name + "\n");
      ++added;
    }
  }
  if (added == 0)
    return code == done ? nothing_to_do : code;
  // The new archive is written under a temporary name and renamed into place, so a
  // failed or interrupted write leaves the old archive as it was. The old one is removed
  // just before the rename (as Info-ZIP zip does): renaming over it would make ext4 write
  // the new data out at once, about a tenth of a run; for that moment the name is missing.
  host_file::Replacement out;
  if (!host_file::begin_replace(host, "velmcmd", out)) {
    host_io::print(io.err, "PKZIP: " + archive + ": cannot be written\n");
    return write_failed;
  }
  zip_writer::Writer w;
  w.fd = out.fd;
  const int written = write_all(w, old, plan, io);
  zip_write::release(w);
  if (written != done) {
    host_file::abandon_replace(out);
    return written;
  }
  if (!host_file::commit_replace(out, -1, true)) {
    host_io::print(io.err, "PKZIP: " + archive + ": cannot be written\n");
    return write_failed;
  }
  return code;
}

} // namespace pkzip
