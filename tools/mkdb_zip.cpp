// Packing a database with libzip: each model archive V.m in memory, then
// VELMORAN.DB, written beside its final name and moved into place when whole.
#include "tools/mkdb_zip.h"

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>

#include "tools/cp437_text.h"
#include "tools/mkdb_messages.h"

namespace fs = std::filesystem;

namespace mkdb_zip {

bool read_file(const std::filesystem::path &path, std::string &data) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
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

// Adds bytes under `name`; libzip takes its own copy.
bool add_bytes(zip_t *za, const std::string &name, const std::string &data, std::time_t mtime,
               bool compress) {
  void *copy = std::malloc(data.size() ? data.size() : 1);
  if (!copy)
    return false;
  if (!data.empty())
    std::memcpy(copy, data.data(), data.size());
  zip_source_t *src = zip_source_buffer(za, copy, data.size(), 1);
  if (!src) {
    std::free(copy);
    return false;
  }
  const zip_int64_t index =
      zip_file_add(za, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_CP437);
  if (index < 0) {
    zip_source_free(src);
    return false;
  }
  zip_file_set_mtime(za, static_cast<zip_uint64_t>(index), mtime, 0);
  zip_set_file_compression(za, static_cast<zip_uint64_t>(index),
                           compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
  return true;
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

// Packs an archive in memory with `fill` and gives its bytes; false after an error
// message (fill reports its own failures).
template <typename Fill>
bool packed_in_memory(const std::string &name, Fill fill, std::string &bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t *za = buffer ? zip_open_from_source(buffer, ZIP_TRUNCATE, &error) : nullptr;
  if (!za) {
    mkdb_messages::error(name + ": " + zip_error_strerror(&error));
    if (buffer)
      zip_source_free(buffer);
    zip_error_fini(&error);
    return false;
  }
  zip_source_keep(buffer);
  if (!fill(za)) {
    zip_discard(za);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return false;
  }
  if (zip_close(za) < 0) {
    mkdb_messages::error(name + ": " + zip_strerror(za));
    zip_discard(za);
    zip_source_free(buffer);
    return false;
  }
  zip_stat_t st;
  if (zip_source_open(buffer) < 0 || zip_source_stat(buffer, &st) < 0) {
    mkdb_messages::error(name + ": the packed archive cannot be read back");
    zip_source_free(buffer);
    return false;
  }
  bytes.resize(st.size);
  const zip_int64_t got = zip_source_read(buffer, bytes.data(), st.size);
  zip_source_close(buffer);
  zip_source_free(buffer);
  zip_error_fini(&error);
  return got == static_cast<zip_int64_t>(st.size);
}

// Builds one model archive in memory and gives its bytes.
bool model_archive_bytes(const mkdb_layout::ModelArchive &archive, std::string &bytes) {
  auto fill = [&](zip_t *za) {
    bool ok = true;
    for (const mkdb_layout::Member &member : archive.members) {
      std::string data;
      std::time_t mtime;
      if (!member_bytes(member, data, mtime)) {
        ok = false;
        continue;
      }
      if (!add_bytes(za, member.name, data, mtime, true)) {
        mkdb_messages::error(archive.name + "/" + member.name + ": " + zip_strerror(za));
        ok = false;
      }
      if (member.source == mkdb_layout::Source::dos_text)
        mkdb_messages::progress_step(archive.label);
    }
    return ok;
  };
  return packed_in_memory(archive.name, fill, bytes);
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

// Adds the manufacturer list and every model archive; false after an error message.
bool add_database(zip_t *za, const mkdb_layout::Database &db, const fs::path &output) {
  mkdb_messages::progress_start(db.styles);
  bool ok = true;
  std::string data;
  std::time_t mtime;
  if (!member_bytes(db.manufacturer_list, data, mtime) ||
      !add_bytes(za, db.manufacturer_list.name, data, mtime, true))
    ok = false;
  for (const mkdb_layout::ModelArchive &archive : db.archives) {
    if (!ok)
      break;
    // Model archives are already compressed: they are stored as they are.
    if (!archive_bytes(archive, data, mtime) || !add_bytes(za, archive.name, data, mtime, false))
      ok = false;
  }
  if (!ok && mkdb_messages::error_count() == 0)
    mkdb_messages::error(output.string() + ": " + zip_strerror(za));
  return ok;
}

// A device or FIFO given as the output takes the packed bytes as it stands: it is never
// replaced by a file, nor is anything made beside it.
bool write_to_device(const mkdb_layout::Database &db, const fs::path &device,
                     std::uintmax_t &size) {
  std::string bytes;
  if (!packed_in_memory(
          device.string(), [&](zip_t *za) { return add_database(za, db, device); }, bytes))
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
  fs::remove(partial, ec);
  int zerr = 0;
  zip_t *za = zip_open(partial.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zerr);
  if (!za) {
    zip_error_t error;
    zip_error_init_with_code(&error, zerr);
    mkdb_messages::error(partial.string() + ": " + zip_error_strerror(&error));
    zip_error_fini(&error);
    return false;
  }
  if (!add_database(za, db, output)) {
    zip_discard(za);
    fs::remove(partial, ec);
    return false;
  }
  if (zip_close(za) < 0) {
    mkdb_messages::error(output.string() + ": " + zip_strerror(za));
    zip_discard(za);
    fs::remove(partial, ec);
    return false;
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
  size = fs::file_size(target, ec);
  return true;
}

} // namespace mkdb_zip
