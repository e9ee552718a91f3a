// The DOS file layer: handle-based open, create, read, write, seek, close and
// delete with the layer's one "DOS error" message; file copy and move; memory blocks.
#pragma once

#include "common/short_text.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dos_file {

// The name of the file last opened, created, deleted or tested; messages quote it.
extern ShortText<64> file_name_buffer;

// Where the layer's message lines go: by default standard output (one line each);
// the door's runtime routes them to its local screen. nullptr restores the default.
void set_message_sink(void (*sink)(std::string_view line));
// Writes one line through the sink (used by the layer and by the text-file device).
void message(std::string_view line);

// The DOS error code of the layer's last failed call (0 after a success).
int last_error();

// "file not found", "dir not found", "too many open files", "access denied",
// or the number in decimal.
std::string_view reason_text(int dos_error, char (&digits)[12]);

// Opens an existing file: mode 0 read, 1 write, 2 read/write, sharing allowed.
// Three attempts, one right after the other; -1 and no message when all fail.
int dos_open(std::string_view name, int mode);
// Creates (or truncates) a file for reading and writing; message and -1 on failure.
int dos_create(std::string_view name);
// Opens a file for reading and writing, creating it when it is missing but never
// emptying one that is there (another node may just have made it); devices are
// opened. Message and -1 on failure.
int dos_open_or_create(std::string_view name);
// Reads up to count bytes: bytes read (0 at the end) or -1 with the message.
int dos_read(int handle, void *buffer, int count);
// Writes count bytes: bytes written or -1 with the message.
int dos_write(int handle, const void *buffer, int count);
// Moves the file pointer: method 0 from the start, 1 from the current position,
// 2 from the end. The new position, or -1 with the message.
std::int32_t dos_seek(int handle, std::int32_t offset, int method);
// dos_seek to record x size (an unsigned 16-bit by 16-bit product).
std::int32_t dos_seek_record(int handle, std::uint16_t record, std::uint16_t size, int method);
// Positions for an append that overwrites an end-of-file mark (Ctrl-Z) in the
// file's last 128-byte block; at the end of the file when there is none.
void seek_to_end_before_eof(int handle);
// Closes a handle; a failure is ignored.
void dos_close(int handle);
// Deletes a file; a failure is ignored.
void dos_delete(std::string_view name);
// True when a normal file of that name (cut to 45 characters) exists.
bool file_exists(std::string_view name);

// Copies a file through a 61440-byte buffer. 0 when the whole file was copied;
// otherwise the DOS error of the failed open or create, or 39 when the copy ended
// short (the target is then deleted and "DISK FULL!  Copying to NAME" shown).
int copy_file(std::string_view source, std::string_view target);
// Renames source to target, or copies and deletes the source when the rename
// fails. A renamed file gets the current date and time. 0, or an I/O result code;
// the source is kept when the copy fails.
int move_file(std::string_view source, std::string_view target);

// A memory block from the host in 16-byte paragraphs. A failure shows
// "memory allocation failure; size=N" and ends the program with exit code 99
// (io_error::halt: the program's own end path).
void *dos_alloc(std::size_t size);
// Gives a block back (nullptr does nothing) and sets the pointer to nullptr.
void dos_free(void *&block);

// An owning DOS memory block (dos_alloc's paragraphs), freed when it goes; move-only.
struct MemoryBlock {
  explicit MemoryBlock(std::size_t size) : bytes(dos_alloc(size)), size(size) {}
  MemoryBlock(const MemoryBlock &) = delete;
  MemoryBlock &operator=(const MemoryBlock &) = delete;
  MemoryBlock(MemoryBlock &&other) noexcept : bytes(other.bytes), size(other.size) {
    other.bytes = nullptr;
    other.size = 0;
  }
  MemoryBlock &operator=(MemoryBlock &&other) noexcept {
    if (this != &other) {
      dos_free(bytes);
      bytes = other.bytes;
      size = other.size;
      other.bytes = nullptr;
      other.size = 0;
    }
    return *this;
  }
  ~MemoryBlock() { dos_free(bytes); }
  unsigned char *data() const { return static_cast<unsigned char *>(bytes); }

  void *bytes;
  std::size_t size;
};

} // namespace dos_file
