// Holds on reports in the side file: fixed slots so that nothing is ever cut from the
// file, a freed slot reused first; read and written only under the accounting lock.
#include "common/report_holds.h"

#include "common/dos_file.h"
#include "common/texts.h"

#include <cstring>

namespace report_holds {

namespace {

// Slot layout.
constexpr int in_use_at = 0;
constexpr int pid_at = 1;
constexpr int started_at = 5;
constexpr int boot_at = 13;
constexpr int boot_width = 36;
constexpr int record_at = 49;
constexpr int name_length_at = 51;
constexpr int name_at = 52;
constexpr int name_width = 36;
constexpr int count_at = 88;

void put(unsigned char *p, std::uint64_t v, int width) {
  for (int i = 0; i < width; ++i)
    p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}

std::uint64_t get(const unsigned char *p, int width) {
  std::uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i)
    v = (v << 8) | p[i];
  return v;
}

// The side file opened for reading and writing, made when it is missing; -1 when it
// cannot be.
int open_side(std::string_view user_file, bool create) {
  const std::string side = side_file_of(user_file);
  return create ? dos_file::dos_open_or_create(side) : dos_file::dos_open(side, 2);
}

bool read_slot(int h, int slot, unsigned char (&bytes)[hold_size]) {
  return dos_file::dos_seek(h, std::int32_t(slot - 1) * hold_size, 0) >= 0 &&
         dos_file::dos_read(h, bytes, hold_size) == hold_size;
}

bool write_slot(int h, int slot, const unsigned char (&bytes)[hold_size]) {
  return dos_file::dos_seek(h, std::int32_t(slot - 1) * hold_size, 0) >= 0 &&
         dos_file::dos_write(h, bytes, hold_size) == hold_size;
}

} // namespace

std::string side_file_of(std::string_view user_file) {
  std::string side(user_file);
  const std::size_t dir = side.find_last_of("\\/");
  const std::size_t dot = side.rfind('.');
  const bool has_extension = dot != std::string::npos && (dir == std::string::npos || dot > dir);
  if (has_extension && util::upper_cased(side.substr(dot)) != ".HLD")
    side.resize(dot);
  return side + ".HLD";
}

void encode_hold(const Hold &hold, unsigned char (&bytes)[hold_size]) {
  std::memset(bytes, 0, sizeof bytes);
  bytes[in_use_at] = 1;
  put(bytes + pid_at, std::uint32_t(hold.holder.pid), 4);
  put(bytes + started_at, hold.holder.started, 8);
  std::memcpy(bytes + boot_at, hold.holder.boot.data(),
              hold.holder.boot.size() < boot_width ? hold.holder.boot.size() : boot_width);
  put(bytes + record_at, std::uint16_t(hold.record), 2);
  const std::size_t n = hold.name.size() < name_width ? hold.name.size() : name_width;
  bytes[name_length_at] = static_cast<unsigned char>(n);
  std::memcpy(bytes + name_at, hold.name.c_str(), n);
  put(bytes + count_at, std::uint16_t(hold.count), 2);
}

bool decode_hold(const unsigned char (&bytes)[hold_size], Hold &hold) {
  if (bytes[in_use_at] == 0)
    return false;
  hold.holder.pid = std::int32_t(std::uint32_t(get(bytes + pid_at, 4)));
  hold.holder.started = get(bytes + started_at, 8);
  const char *boot = reinterpret_cast<const char *>(bytes + boot_at);
  hold.holder.boot.assign(boot, strnlen(boot, boot_width));
  hold.record = std::int16_t(std::uint16_t(get(bytes + record_at, 2)));
  const std::size_t n = bytes[name_length_at] < name_width ? bytes[name_length_at] : name_width;
  hold.name = std::string_view(reinterpret_cast<const char *>(bytes + name_at), n);
  hold.count = std::int16_t(std::uint16_t(get(bytes + count_at, 2)));
  return true;
}

int add(std::string_view user_file, const Hold &hold) {
  const int h = open_side(user_file, true);
  if (h < 0)
    return 0;
  unsigned char bytes[hold_size];
  int slot = 1;
  while (read_slot(h, slot, bytes) && bytes[in_use_at] != 0)
    ++slot;
  encode_hold(hold, bytes);
  const bool written = write_slot(h, slot, bytes);
  dos_file::dos_close(h);
  return written ? slot : 0;
}

void drop(std::string_view user_file, int slot) {
  if (slot < 1)
    return;
  const int h = open_side(user_file, false);
  if (h < 0)
    return;
  unsigned char bytes[hold_size] = {};
  write_slot(h, slot, bytes);
  dos_file::dos_close(h);
}

std::vector<std::pair<int, Hold>> abandoned(std::string_view user_file) {
  std::vector<std::pair<int, Hold>> found;
  const int h = open_side(user_file, false);
  if (h < 0)
    return found;
  unsigned char bytes[hold_size];
  for (int slot = 1; read_slot(h, slot, bytes); ++slot) {
    Hold hold;
    if (decode_hold(bytes, hold) && !identity::running(hold.holder))
      found.emplace_back(slot, hold);
  }
  dos_file::dos_close(h);
  return found;
}

} // namespace report_holds
