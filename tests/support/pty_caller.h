// Test support: a remote caller at the far end of a pty pair: the slave's path for the
// door's line, everything the door sends collected by a reader, keys typed, a hang-up.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace test_support {

class PtyCaller {
public:
  PtyCaller();  // opens the pair and starts reading; ok() tells whether it could
  ~PtyCaller(); // stops reading and hangs up
  PtyCaller(const PtyCaller &) = delete;
  PtyCaller &operator=(const PtyCaller &) = delete;

  bool ok() const { return master_ >= 0; }
  const std::string &slave_path() const { return slave_path_; }
  int master() const { return master_; }

  void type(std::string_view keys);
  // Waits until the text arrives after position from (the deadline passing: false).
  bool wait_for(std::string_view text, std::size_t from = 0,
                std::chrono::milliseconds deadline = std::chrono::seconds(20));
  // Waits for the text after the last match of wait_for, and moves past it.
  bool next(std::string_view text, std::chrono::milliseconds deadline = std::chrono::seconds(20));
  std::string seen();
  // Bytes of the door's that another reader of the master (a receiver's relay) took:
  // they count as seen, after what the reader had.
  void add_seen(std::string_view bytes);
  std::size_t mark() { return mark_; }
  // Stops the reader, so that another program (a transfer's receiver) may read the master.
  void stop_reading();
  void start_reading();
  // Closes the master: the door's line is gone.
  void hang_up();

private:
  void read_loop();
  int master_ = -1;
  int wake_[2] = {-1, -1};
  std::string slave_path_;
  std::mutex lock_;
  std::condition_variable arrived_;
  std::string seen_;
  std::size_t mark_ = 0;
  std::thread reader_;
};

} // namespace test_support
