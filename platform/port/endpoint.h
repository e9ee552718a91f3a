// The caller's line as the door's port sees it: an endpoint that reads, writes, names a
// descriptor to wait on, reports carrier and hangs up; and a fake endpoint for tests.
#pragma once

#include "platform/port/line_kinds.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace endpoint {

// A line that takes nothing is waited on this long at a time and given up after this many
// such waits in a row (about 10 s): by the endpoint's write and by the port's flush alike.
constexpr int write_wait_ms = 1000;
constexpr int write_idle_waits = 10;

// What an outside program finds on the line it is handed (VELMORAN_LINE_KIND).
using LineKind = line_kinds::Kind;

// One caller's line. Reads never block: read gives what has arrived (up to max bytes, 0
// when nothing has); the line itself is read a block at a time, whatever max is. write takes every
// byte, waiting only while the line takes nothing; it may hold the last few KiB back until flush,
// so whoever waits for the caller flushes first.
struct Endpoint {
  virtual ~Endpoint() = default;
  virtual std::size_t read(std::uint8_t *into, std::size_t max) = 0;
  virtual void write(std::string_view bytes) = 0;
  // A descriptor that becomes readable when bytes arrive, or -1 when there is none.
  virtual int wait_fd() const = 0;
  virtual bool has_carrier() const = 0;
  // Drops DTR on a serial line (the modem hangs up); ends the connection elsewhere.
  virtual void hang_up() = 0;

  // Takes what fits on the line now and gives how many of the bytes it took; taken bytes
  // are on the line or held by the endpoint (a few KiB at most) until flush or the next
  // write_some. On a line that is gone every byte is taken and dropped (has_carrier is
  // false then). The default hands everything to write.
  virtual std::size_t write_some(std::string_view bytes) {
    write(bytes);
    return bytes.size();
  }
  // Puts held bytes on the line as far as it takes them now: true when none is held.
  virtual bool flush() { return true; }
  // Waits until the line can take bytes (true) or ms pass or the line is gone (false).
  virtual bool wait_writable(int ms) {
    (void)ms;
    return true;
  }
  // How many bytes write is sure to take now without waiting; 0 when it cannot say (the
  // default) or the line is full.
  virtual std::size_t send_room() { return 0; }
  // Waits until send_room would give room again (true) or ms pass or the line is gone.
  virtual bool wait_room(int ms) { return wait_writable(ms); }
  // Bytes the caller sent that the endpoint has read and not yet handed on: read gives
  // them without asking the line.
  virtual std::size_t buffered() const { return 0; }
  // Raises DTR (and RTS) on a serial line; nothing elsewhere.
  virtual void raise_dtr() {}
  // Hands the line to an outside program: the endpoint stops writing on it (what it still
  // queued is dropped, so flush first) and gives the descriptor the program is handed
  // (VELMORAN_LINE_FD), or -1 when there is none. The endpoint takes the line back at the
  // door's next write or flush.
  virtual int hand_over() { return -1; }
  // What the handed descriptor carries.
  virtual LineKind kind() const { return LineKind::raw; }
};

// The kind's name as VELMORAN_LINE_KIND spells it.
const char *kind_name(LineKind kind);

// A line for tests: records what was written, gives the bytes a test put in received,
// and has the carrier a test sets. No descriptor.
struct FakeEndpoint final : Endpoint {
  std::string sent;                // every byte written, in order
  std::vector<std::string> pieces; // the same bytes, one entry per write
  std::string received;            // bytes the caller will type, taken from the front
  bool carrier = true;
  bool hung_up = false;
  int dtr_raised = 0;                 // raise_dtr calls
  std::size_t room = std::size_t(-1); // bytes write_some still takes (a full line: 0)
  // A line that gathers writes as the real one does: written bytes wait in held until
  // flush, so a test sees what reaches the caller only when the door flushes.
  bool holds = false;
  std::string held;

  std::size_t read(std::uint8_t *into, std::size_t max) override;
  void write(std::string_view bytes) override;
  int wait_fd() const override { return -1; }
  bool has_carrier() const override { return carrier; }
  void hang_up() override;
  std::size_t write_some(std::string_view bytes) override;
  bool flush() override;
  bool wait_writable(int) override { return carrier && room > 0; }
  std::size_t buffered() const override { return received.size(); }
  std::size_t send_room() override { return carrier ? room : 0; }
  void raise_dtr() override { ++dtr_raised; }

private:
  void deliver(std::string_view bytes); // what reaches the caller: sent and one piece
};

} // namespace endpoint
