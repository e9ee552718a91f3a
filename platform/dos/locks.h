// Advisory whole-file locks (POSIX record locks) for files that several nodes
// share, such as the accounting file and the caller log. Locks wait; they never fail over.
#pragma once

namespace locks {

// Takes an exclusive lock over the whole file behind an open descriptor, waiting
// while another process holds it. False when the descriptor cannot be locked
// (for instance a device that has no locks); callers go on without the lock then.
bool lock_exclusive(int fd);

// Takes a shared (read) lock over the whole file, waiting for writers.
bool lock_shared(int fd);

// Releases this process's lock on the file. Closing any descriptor of the file
// releases it as well.
void unlock(int fd);

} // namespace locks
