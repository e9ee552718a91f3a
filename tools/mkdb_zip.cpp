// Packing a database: each model archive V.m in memory, then VELMORAN.DB, written
// beside its final name and moved into place when whole.
#include "tools/mkdb_zip.h"

#include <ctime>
#include <fstream>

#include "tools/cp437_text.h"
#include "tools/mkdb_messages.h"
#include "tools/zip_pack.h"

namespace fs = std::filesystem;

namespace mkdb_zip {

bool read_file(const std::filesystem::path &path, std::string &data) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in)
    return false;
  const std::streamoff size = in.tellg();
  if (size < 0)
    return false;
  data.resize(std::size_t(size));
  in.seekg(0);
  return bool(in.read(data.data(), size)) && in.peek() == std::char_traits<char>::eof();
}

namespace {

std::time_t file_time(const fs::path &path) {
  std::error_code ec;
  const auto t = fs::last_write_time(path, ec);
  if (ec)
    return std::time(nullptr);
  const auto system = std::chrono::system_clock::now() +
                      std::chrono::duration_cast<std::chrono::system_clock::duration>(
                          t - fs::file_time_type::clock::now());
  return std::chrono::system_clock::to_time_t(system);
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

// Adds bytes under `name`; false after an error message.
bool add_bytes(zip_pack::Packer &packer, const std::string &archive, const std::string &name,
               const std::string &data, std::time_t mtime, bool compress) {
  if (zip_pack::add(packer, name, data, mtime, compress))
    return true;
  mkdb_messages::error(archive + "/" + name + ": the archive would grow too large");
  return false;
}

// The bytes a member stands for; false after an error message.
bool member_bytes(const mkdb_layout::Member &member, std::string &data, std::time_t &mtime) {
  mtime = std::time(nullptr);
  if (member.source == mkdb_layout::Source::bytes) {
    data = member.data;
    return true;
  }
  std::string raw;
  if (!read_file(member.path, raw)) {
    mkdb_messages::error(member.label + ": cannot be read");
    return false;
  }
  mtime = file_time(member.path);
  data = member.source == mkdb_layout::Source::dos_text ? style_text(member, raw) : raw;
  return true;
}

// Builds one model archive in memory and gives its bytes; the packer and the texts are
// kept from one archive to the next, so that the heap does not grow and shrink for each.
bool model_archive_bytes(const mkdb_layout::ModelArchive &archive, std::string &bytes) {
  static zip_pack::Packer packer;
  static std::string data;
  zip_pack::restart(packer);
  bool ok = true;
  for (const mkdb_layout::Member &member : archive.members) {
    std::time_t mtime;
    if (!member_bytes(member, data, mtime) ||
        !add_bytes(packer, archive.name, member.name, data, mtime, true))
      ok = false;
    if (member.source == mkdb_layout::Source::dos_text)
      mkdb_messages::progress_step(archive.label);
  }
  if (ok && !zip_pack::finish(packer)) {
    mkdb_messages::error(archive.name + ": the archive would grow too large");
    ok = false;
  }
  if (ok)
    bytes.assign(packer.bytes);
  return ok;
}

// An existing model archive, stored as it is; a model archive made here otherwise.
bool archive_bytes(const mkdb_layout::ModelArchive &archive, std::string &bytes,
                   std::time_t &mtime) {
  mtime = std::time(nullptr);
  if (archive.existing.empty())
    return model_archive_bytes(archive, bytes);
  if (!read_file(archive.existing, bytes)) {
    mkdb_messages::error(archive.existing.string() + ": cannot be read");
    return false;
  }
  mtime = file_time(archive.existing);
  for (int i = 0; i < archive.styles; ++i)
    mkdb_messages::progress_step(archive.label);
  return true;
}

// Packs the manufacturer list and every model archive into bytes; false after an error
// message.
bool pack_database(const mkdb_layout::Database &db, const fs::path &output, std::string &bytes) {
  zip_pack::Packer packer;
  mkdb_messages::progress_start(db.styles);
  bool ok = true;
  std::string data;
  std::time_t mtime;
  if (!member_bytes(db.manufacturer_list, data, mtime) ||
      !add_bytes(packer, output.string(), db.manufacturer_list.name, data, mtime, true))
    ok = false;
  for (const mkdb_layout::ModelArchive &archive : db.archives) {
    if (!ok)
      break;
    // Model archives are already compressed: they are stored as they are.
    if (!archive_bytes(archive, data, mtime) ||
        !add_bytes(packer, output.string(), archive.name, data, mtime, false))
      ok = false;
  }
  if (ok && !zip_pack::finish(packer)) {
    mkdb_messages::error(output.string() + ": the archive would grow too large");
    ok = false;
  }
  zip_pack::release(packer);
  if (ok)
    bytes = std::move(packer.bytes);
  return ok;
}

// A device or FIFO given as the output takes the packed bytes as it stands: it is never
// replaced by a file, nor is anything made beside it.
bool write_to_device(const mkdb_layout::Database &db, const fs::path &device,
                     std::uintmax_t &size) {
  std::string bytes;
  if (!pack_database(db, device, bytes))
    return false;
  std::ofstream out(device, std::ios::binary | std::ios::app); // never truncates
  if (!out.write(bytes.data(), std::streamsize(bytes.size())) || !out.flush()) {
    mkdb_messages::error(device.string() + ": cannot be written");
    return false;
  }
  size = bytes.size();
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
  std::string bytes;
  if (!pack_database(db, output, bytes))
    return false;
  fs::remove(partial, ec); // a link there goes itself, never what it names
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(bytes.data(), std::streamsize(bytes.size())) || !out.flush()) {
      mkdb_messages::error(partial.string() + ": cannot be written");
      out.close();
      fs::remove(partial, ec);
      return false;
    }
  }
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
  size = bytes.size();
  return true;
}

} // namespace mkdb_zip
