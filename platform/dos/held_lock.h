// A lock held on a file for as long as any process keeps a descriptor of it open (the
// holder, or a child it handed the descriptor to): taken without waiting, so a program
// can look for a free one among several, and freed by the kernel when its holders die.
#pragma once

#include <string>

namespace held_lock {

enum class Taken { held, busy, failed };

// Opens the file (made when missing, never through a link), close-on-exec, and locks it
// exclusively without waiting. held: fd is the locked descriptor; busy: another holds it;
// failed: the file cannot be opened or locked.
Taken try_hold(const std::string &host, int &fd);

// Lets the lock go (closes the descriptor).
void release(int fd);

} // namespace held_lock
