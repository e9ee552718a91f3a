// The caller's line as the door's port sees it: an endpoint that reads, writes, names a
// descriptor to wait on, reports carrier and hangs up; and a fake endpoint for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace endpoint {

// One caller's line. Reads and writes never block: read gives what has arrived (up to
// max bytes, 0 when nothing has), write hands every byte to the line.
struct Endpoint {
  virtual ~Endpoint() = default;
  virtual std::size_t read(std::uint8_t *into, std::size_t max) = 0;
  virtual void write(std::string_view bytes) = 0;
  // A descriptor that becomes readable when bytes arrive, or -1 when there is none.
  virtual int wait_fd() const = 0;
  virtual bool has_carrier() const = 0;
  virtual void hang_up() = 0;
};

// A line for tests: records what was written, gives the bytes a test put in received,
// and has the carrier a test sets. No descriptor.
struct FakeEndpoint final : Endpoint {
  std::string sent;                // every byte written, in order
  std::vector<std::string> pieces; // the same bytes, one entry per write
  std::string received;            // bytes the caller will type, taken from the front
  bool carrier = true;
  bool hung_up = false;

  std::size_t read(std::uint8_t *into, std::size_t max) override;
  void write(std::string_view bytes) override;
  int wait_fd() const override { return -1; }
  bool has_carrier() const override { return carrier; }
  void hang_up() override;
};

} // namespace endpoint
