// The process's one owner of signal dispositions: the disconnect signals, the fatal
// fault signals on an alternate stack, the exit clean-up, the interpreter's own.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>

namespace signals {

// Called from the signal handler when a disconnect signal arrives: it may only do
// what a signal handler may (set a volatile std::sig_atomic_t flag, for one).
using DisconnectCallback = void (*)();

// The faults a fatal signal reports.
enum class Fault {
  arithmetic,          // division by zero and other arithmetic faults
  memory,              // an access outside the process's memory (segmentation)
  bus,                 // a misaligned or unbacked access
  illegal_instruction, // an instruction the processor refused
};

// Where a fault signal came from.
enum class Origin {
  kernel,        // an instruction of ours faulted
  this_process,  // the program raised it itself (raise, kill of its own id)
  other_process, // another process sent it (kill, sigqueue, tgkill)
};

// Called on the alternate stack when a fault signal arrives; address is the faulting
// address when the kernel raised the signal, 0 for a signal a process sent. The handler
// is reset to the default on entry, so a second fault ends the process. A callback may
// return only for a signal another process sent (it asks for the report with
// request_from_handler); the handler is then installed again.
using FaultCallback = void (*)(Fault fault, std::uintptr_t address, Origin origin);

// Hang-up, broken pipe and terminate no longer end the process: each calls back.
void install_disconnect_handlers(DisconnectCallback callback);

// A descriptor that becomes readable once a disconnect signal has arrived and stays
// readable, so that a wait in poll that watches it wakes at once, even when the
// signal came just before the wait began; -1 before install_disconnect_handlers.
int disconnect_wake_fd();

// The fault signals (floating-point, segmentation, bus, illegal instruction) call
// back on an alternate stack, so that a stack overflow can still be reported.
void install_fault_handlers(FaultCallback callback);

// From a handler (async-signal-safe): asks the program's own thread to run fn at its
// next wait, where it holds no lock a handler could wait on, and wakes the waits that
// watch handler_request_fd. A later request before the first ran replaces it.
void request_from_handler(void (*fn)());
// On the program's own thread, at its waits: runs what a handler asked for, once (taken
// first, so fn may wait and come here again).
void run_handler_requests();
// Readable while a request waits, so that a wait in poll that watches it wakes at once;
// -1 before install_fault_handlers.
int handler_request_fd();

// From a handler (async-signal-safe): once seconds have passed, whatever the process
// is doing (a lock another process holds, a wait), callback runs in a handler of
// SIGALRM; it must end the process. A fault callback arms it first.
void arm_deadline(int seconds, void (*callback)());

// A clean-up run when a signal ends the process: on SIGINT, SIGQUIT, SIGTERM, SIGHUP,
// SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT, unless a handler of this module took the
// signal (in either order) or the signal's disposition was not the default one when
// the hook was set; after fn the signal does what it would have done. Setting it
// again does nothing.
void set_exit_hook(void (*fn)());

// The interpreter's own handling: a broken pipe is an error, not death, and the sysop's
// Ctrl-C and Ctrl-\ belong to the program in front (children get the defaults).
void ignore_interrupts();

// For one long wait: terminate and hang-up call back instead of ending the process, and
// interrupt a wait in progress (no restart), until restore_stop_signals() puts back
// what was there before.
void catch_stop_signals(DisconnectCallback callback);
void restore_stop_signals();

// Starts a helper thread with every signal blocked: the signals keep reaching the
// program's own thread, whose waits they are meant to break.
std::thread thread_without_signals(std::function<void()> body);
// A signal that only breaks a blocking call of the thread it is sent to (its handler,
// installed at the first call, does nothing, and calls are not restarted). Threads
// started by thread_without_signals keep it blocked until they unblock it themselves.
int thread_wake_signal();

} // namespace signals
