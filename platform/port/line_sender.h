// The line's sender: a thread of the endpoint's own that puts the door's output on the
// caller's line, so that the door goes on making the next lines of a display meanwhile.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <time.h>

namespace line_sender {

// Bytes queued and not yet on the line are never more than this and one gathering.
constexpr std::size_t hand_limit = 65536;
// A waiter for room (wait_progress's for_room) is woken once no more than this waits, so
// that the door hands the next gatherings while the line still has the rest to take.
constexpr std::size_t room_mark = hand_limit / 2;
// The door's writes are gathered until this many bytes wait, then written: a long
// display is a few large writes rather than one per text (16 KB took the door's thread
// more time per display than 32 KB: twice the hands, waits for room and wake-ups).
constexpr std::size_t gather_limit = 32768;

// Owns the one queue between the door's driver and the line; its thread writes only
// what it is released, waiting for room meanwhile, so the door's thread goes on. Writes to one
// non-blocking descriptor (a socket is sent to without signals), in order, waiting while the line
// takes nothing. A line that takes nothing for the endpoint's whole stall has what waits
// dropped; a write that fails marks it lost. The thread runs with every signal blocked,
// so signals still reach the door's own thread; a broken pipe raises SIGPIPE for the
// door as its own write would have. Whoever writes (the thread, or the door's thread in
// push_now) holds the write lock, so bytes leave in the order they were handed over.
class Sender {
public:
  Sender(int fd, bool socket); // starts the thread
  ~Sender();                   // stop()
  Sender(const Sender &) = delete;
  Sender &operator=(const Sender &) = delete;

  // The calls below but lost() are the door's thread's (the one producer).
  // Gathers bytes at the queue's open end, which the door's thread alone touches. A
  // gathering of gather_limit bytes goes out (written as far as the line takes it, the
  // rest released to the thread); it is queued unless hand_limit bytes already wait,
  // then nothing is taken (false) unless always (a telnet answer that must not be lost).
  // A lost line takes every byte and drops it.
  bool hand(std::string_view bytes, bool always = false);
  // Queues the gathering and writes what waits on the calling thread as far as the line
  // takes it now; the rest stays queued. When the thread has it already, only says how
  // it stands. True when nothing waits any more (or the line is lost).
  bool push_now();
  // Makes what waits the thread's to write: it waits for room and writes it all.
  void release();
  bool releasing(); // the thread has bytes to write
  bool lost() const { return lost_; }
  bool has_room(); // hand() would take bytes now
  // Bytes that one hand is sure to take now: a gathering's worth while the queue has room
  // (hand_limit), else none; a lost or stopping line takes everything.
  std::size_t room();
  // Waits up to ms until everything has gone out (for_room: until no more than room_mark
  // bytes wait), what waited was dropped or the line is lost: true unless the time passed
  // with nothing moving.
  bool wait_progress(int ms, bool for_room = false);
  // Ends the thread at once; what waits is dropped.
  void stop();

private:
  enum class Step { all_out, full, failed };
  bool queue_open(bool always); // the gathering onto the queue
  bool send_gathering(bool always);
  void run();
  Step write_waiting(bool blocking = false); // the write lock held
  void drop_waiting();
  void run_blocking();  // the thread's loop with blocking_fd_
  bool wait_for_work(); // until something is due (true) or the sender stops (false)
  void give_up();       // the stall rule: what waits is dropped

  int fd_;
  bool socket_;
  // A terminal line's own blocking descriptor for the thread's writes: the kernel then
  // waits for room inside one write, rather than the thread in poll between writes. A
  // write the line does not move for a wait's time is broken by the thread's timer, and
  // stop() breaks it at once (signals::thread_wake_signal). -1: the descriptor as it is.
  int blocking_fd_ = -1;
  std::atomic<bool> ran_{false}; // the thread has left its loop
  timer_t timer_{};              // the thread's, armed once in half a wait while it writes
  bool timed_ = false;
  int wake_[2] = {-1, -1}; // breaks the thread's wait for room when stopping
  std::mutex mutex_;       // the chunks, the counts and the flags
  std::mutex write_mutex_; // the right to write the front chunk
  std::condition_variable work_, moved_;
  std::string open_;               // the gathering, not yet queued (the door's thread's)
  std::deque<std::string> chunks_; // queued, in order; the front partly written
  std::size_t front_done_ = 0;     // bytes of the front chunk already written
  std::size_t waiting_ = 0;        // bytes not yet written
  std::uint64_t written_ = 0;      // bytes written, for waiters to see movement
  std::uint64_t given_up_ = 0;     // times what waited was dropped
  bool due_ = false;               // what waits is the thread's to write (released)
  bool stopping_ = false;
  std::atomic<bool> lost_{false};
  std::thread thread_;
};

} // namespace line_sender
