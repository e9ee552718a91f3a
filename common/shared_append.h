// Appending to a text file that every node of a board writes (the caller log, the
// door's usage log): finding the end and writing under one exclusive lock.
#pragma once

#include <string_view>

namespace shared_append {

// Appends bytes at the end of the file (over a Ctrl-Z end mark in its last 128-byte
// block), making a missing file without ever emptying one that is there. Nothing when
// the file can neither be opened nor made (the file layer reports the failed create).
void append(std::string_view path, std::string_view bytes);

} // namespace shared_append
