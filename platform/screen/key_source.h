// Where local keys come from: the sysop's terminal (through the key decoder), a file
// or FIFO of PC keys for end-to-end tests, or a script for unit tests.
#pragma once

#include "platform/screen/keys.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

namespace key_source {

class KeySource {
public:
  virtual ~KeySource() = default;
  // The next key if one is there; never waits. Terminal keys time their ESC on the
  // clock's monotonic reading (pc_clock), so midnight does not stop a lone ESC.
  virtual bool next(keys::PcKey &key) = 0;
  // Descriptor that becomes readable when keys arrive, or -1.
  virtual int fd() const = 0;
  // Milliseconds until next() may yield a key without new input, or -1.
  virtual int wait_ms() const { return -1; }
};

// Splits a stream of PC key bytes into keys (a 0 waits for its scan code). With a limit,
// at most that many keys wait; what comes while they do is dropped, as a PC's keyboard
// buffer drops keys typed while it is full.
struct PcKeyStream {
  bool have_zero = false;
  std::size_t limit = 0; // 0: no bound
  std::size_t dropped = 0;
  std::deque<keys::PcKey> ready;
};
void take_pc_bytes(PcKeyStream &s, std::string_view bytes);

// Keys given by a test, in PC form: a 0 byte followed by a scan code is an extended key.
class ScriptedKeys : public KeySource {
public:
  void push(std::string_view pc_keys);
  bool next(keys::PcKey &key) override;
  int fd() const override { return -1; }
  bool empty() const { return stream_.ready.empty(); }

private:
  PcKeyStream stream_;
};

// Opens a file or FIFO whose bytes are PC keys; read without blocking. A FIFO is held
// open for writing as well, so it never reads as ended while no writer is connected; a
// plain file stops waking waits once it has been read to its end. nullptr when the
// name cannot be opened.
std::unique_ptr<KeySource> open_pc_key_file(const std::string &path);

// The sysop's terminal on the descriptor (standard input), decoded by keys::Decoder.
std::unique_ptr<KeySource> terminal_keys(int fd, bool utf8);

} // namespace key_source
