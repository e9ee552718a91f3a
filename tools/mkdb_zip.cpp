// The database is streamed onto NAME.partial, made new, and renamed over the output only when
// whole; a link is followed to its file, and a device or FIFO takes a whole database as it
// stands. A refused write still lets every check speak before it is reported.
#include "tools/mkdb_zip.h"

#include <ctime>
#include <fstream>

#include "platform/dos/host_file.h"
#include "tools/cp437_text.h"
#include "tools/mkdb_messages.h"
#include "tools/zip_pack.h"

namespace fs = std::filesystem;

namespace mkdb_zip {

bool read_file(const std::string &path, std::string &data) {
  std::int64_t mtime;
  return host_file::read_all(path, data, mtime);
}

namespace {

// A file's bytes and the time it was last written; false when it cannot be read.
bool read_file(const std::string &path, std::string &data, std::time_t &mtime) {
  std::int64_t seconds;
  if (!host_file::read_all(path, data, seconds))
    return false;
  mtime = std::time_t(seconds);
  return true;
}

// A style file's text after conversion, with the notes it deserves.
std::string style_text(const mkdb_layout::Member &member, const std::string &raw) {
  const cp437_text::Converted text = cp437_text::to_dos_text(raw);
  if (text.unmapped > 0)
    mkdb_messages::warning(member.label + ": " + std::to_string(text.unmapped) +
                           " character(s) have no code page 437 form and are written as '?'");
  if (text.text.find("****") == std::string::npos)
    mkdb_messages::warning(member.label +
                           ": no line holds \"****\", so the door shows an empty equipment list");
  return text.text;
}

// The buffers one packing keeps from member to member and archive to archive, so that
// the heap does not grow and shrink for each.
struct Buffers {
  zip_pack::Packer model; // the model archive being made, in memory
  std::string raw;        // a file as read
  std::string data;       // a member's bytes
};

// The database being packed: in memory (fd -1), or streamed onto the file being written.
struct Output {
  zip_pack::Packer packer;
  std::string name;          // the database as messages name it
  std::string file;          // the file written to, for a failed write
  bool write_failed = false; // the file refused bytes; packing goes on, unwritten, so
                             // that every check still speaks, then this is reported
};

// Adds bytes under `name` to a model archive in memory; false after an error message.
bool add_to_model(zip_pack::Packer &packer, const std::string &archive, const std::string &name,
                  std::string_view data, std::time_t mtime) {
  if (zip_pack::add(packer, name, data, mtime, true) == zip_pack::Result::ok)
    return true;
  mkdb_messages::error(archive + "/" + name + ": the archive would grow too large");
  return false;
}

// What a write to the file gave: a refused write is kept for the end, and the rest of
// the database goes into memory, where it is dropped; false after an error message.
bool written(Output &out, zip_pack::Result r, const std::string &what) {
  if (r == zip_pack::Result::write_failed && out.packer.fd >= 0) {
    out.write_failed = true;
    out.packer.fd = -1;
    out.packer.bytes.clear();
    return true;
  }
  if (r == zip_pack::Result::ok)
    return true;
  mkdb_messages::error(what + ": the archive would grow too large");
  return false;
}

// The bytes a member stands for, in buffers.data; false after an error message.
bool member_bytes(const mkdb_layout::Member &member, Buffers &buffers, std::time_t &mtime) {
  mtime = std::time(nullptr);
  if (member.source == mkdb_layout::Source::bytes) {
    buffers.data.assign(member.data);
    return true;
  }
  if (!read_file(member.path, buffers.raw, mtime)) {
    mkdb_messages::error(member.label + ": cannot be read");
    return false;
  }
  if (member.source == mkdb_layout::Source::dos_text)
    buffers.data = style_text(member, buffers.raw);
  else
    buffers.data.swap(buffers.raw);
  return true;
}

// Builds one model archive in memory; its bytes are in buffers.model.bytes.
bool model_archive_bytes(const mkdb_layout::ModelArchive &archive, Buffers &buffers) {
  zip_pack::restart(buffers.model);
  bool ok = true;
  for (const mkdb_layout::Member &member : archive.members) {
    std::time_t mtime;
    if (!member_bytes(member, buffers, mtime) ||
        !add_to_model(buffers.model, archive.name, member.name, buffers.data, mtime))
      ok = false;
    if (member.source == mkdb_layout::Source::dos_text)
      mkdb_messages::progress_step(archive.label);
  }
  if (ok && zip_pack::finish(buffers.model) != zip_pack::Result::ok) {
    mkdb_messages::error(archive.name + ": the archive would grow too large");
    ok = false;
  }
  return ok;
}

// An existing model archive, stored as it is; a model archive made here otherwise.
bool archive_bytes(const mkdb_layout::ModelArchive &archive, Buffers &buffers,
                   std::string_view &bytes, std::time_t &mtime) {
  mtime = std::time(nullptr);
  if (archive.existing.empty()) {
    if (!model_archive_bytes(archive, buffers))
      return false;
    bytes = buffers.model.bytes;
    return true;
  }
  if (!read_file(archive.existing, buffers.data, mtime)) {
    mkdb_messages::error(archive.existing.string() + ": cannot be read");
    return false;
  }
  for (int i = 0; i < archive.styles; ++i)
    mkdb_messages::progress_step(archive.label);
  bytes = buffers.data;
  return true;
}

// Packs the manufacturer list and every model archive into out; false after an error
// message (a refused write is left in out.write_failed).
bool pack_database(const mkdb_layout::Database &db, Output &out) {
  Buffers buffers;
  mkdb_messages::progress_start(db.styles);
  bool ok = true;
  std::time_t mtime;
  if (!member_bytes(db.manufacturer_list, buffers, mtime) ||
      !written(out, zip_pack::add(out.packer, db.manufacturer_list.name, buffers.data, mtime, true),
               out.name + "/" + db.manufacturer_list.name))
    ok = false;
  for (const mkdb_layout::ModelArchive &archive : db.archives) {
    if (!ok)
      break;
    // Model archives are already compressed: they are stored as they are.
    std::string_view bytes;
    if (!archive_bytes(archive, buffers, bytes, mtime) ||
        !written(out, zip_pack::add(out.packer, archive.name, bytes, mtime, false),
                 out.name + "/" + archive.name))
      ok = false;
  }
  if (ok && !written(out, zip_pack::finish(out.packer), out.name))
    ok = false;
  zip_pack::release(buffers.model);
  zip_pack::release(out.packer);
  return ok;
}

// A device or FIFO given as the output takes the packed bytes as it stands: it is never
// replaced by a file, nor is anything made beside it. Nothing reaches it unless the whole
// database was packed.
bool write_to_device(const mkdb_layout::Database &db, const fs::path &device,
                     std::uintmax_t &size) {
  Output out;
  out.name = device.string();
  if (!pack_database(db, out))
    return false;
  std::ofstream file(device, std::ios::binary | std::ios::app); // never truncates
  const std::string &bytes = out.packer.bytes;
  if (!file.write(bytes.data(), std::streamsize(bytes.size())) || !file.flush()) {
    mkdb_messages::error(device.string() + ": cannot be written");
    return false;
  }
  size = bytes.size();
  return true;
}

// Packs the database straight onto `partial`, made new; false after an error message,
// with partial gone. A partial that cannot be made still has the tree packed (in memory,
// then dropped), so that its checks speak before the failed write is told.
bool write_partial(const mkdb_layout::Database &db, const fs::path &output, const fs::path &partial,
                   std::uintmax_t &size) {
  std::error_code ec;
  fs::remove(partial, ec); // a link there goes itself, never what it names
  Output out;
  out.name = output.string();
  out.file = partial.string();
  out.packer.fd = host_file::create_new(out.file);
  out.write_failed = out.packer.fd < 0;
  const int fd = out.packer.fd;
  const bool packed = pack_database(db, out);
  const bool closed = fd < 0 || host_file::close(fd);
  if (packed && (out.write_failed || !closed))
    mkdb_messages::error(out.file + ": cannot be written");
  if (!packed || out.write_failed || !closed) {
    if (fd >= 0)
      fs::remove(partial, ec);
    return false;
  }
  size = out.packer.offset;
  return true;
}

} // namespace

// A link given as the output is followed: the file it names is replaced, the link stays.
bool write_database(const mkdb_layout::Database &db, const fs::path &output, std::uintmax_t &size) {
  std::error_code ec;
  fs::path target = output;
  if (fs::is_symlink(output, ec)) {
    fs::path named = fs::canonical(output, ec);
    if (!ec)
      target = named;
  }
  const fs::file_status status = fs::status(target, ec);
  if (fs::is_directory(status)) {
    mkdb_messages::error(output.string() + ": is a directory");
    return false;
  }
  if (fs::exists(status) && !fs::is_regular_file(status))
    return write_to_device(db, target, size);
  const fs::path partial = fs::path(target).concat(".partial");
  const fs::file_status in_the_way = fs::symlink_status(partial, ec);
  if (fs::exists(in_the_way) && !fs::is_regular_file(in_the_way) && !fs::is_symlink(in_the_way)) {
    mkdb_messages::error(partial.string() + ": is in the way and not a regular file");
    return false;
  }
  std::uintmax_t written = 0;
  if (!write_partial(db, output, partial, written))
    return false;
  // Whatever took the name meanwhile must still be a regular file to be renamed over.
  const fs::file_status now = fs::status(target, ec);
  if (fs::exists(now) && !fs::is_regular_file(now)) {
    mkdb_messages::error(output.string() + ": is no longer a regular file");
    fs::remove(partial, ec);
    return false;
  }
  fs::rename(partial, target, ec);
  if (ec) {
    mkdb_messages::error(output.string() + ": " + ec.message());
    fs::remove(partial, ec);
    return false;
  }
  size = written;
  return true;
}

} // namespace mkdb_zip
