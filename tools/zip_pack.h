// The database builder's archives on the shared ZIP writer: packed in memory or streamed
// onto a file, and plain ones only (no ZIP64): a member or a directory that would need
// more is refused.
#pragma once

#include "platform/zip/zip_write.h"

#include <ctime>
#include <string_view>

namespace zip_pack {

// With fd -1 bytes holds the archive so far; with an fd set the archive is written there
// as it grows. The buffers are kept from one archive to the next.
using Packer = zip_write::Writer;
using Result = zip_write::Result;

// Empties the archive, keeping the buffers for the next one.
void restart(Packer &p);

// Adds data under name (code page 437 bytes), deflated or stored. too_large when the
// archive would grow past what a plain (not ZIP64) archive can hold, write_failed when
// the fd refused the bytes (or zlib failed).
Result add(Packer &p, std::string_view name, std::string_view data, std::time_t mtime,
           bool compress);

// Appends the central directory and the end record: bytes (or the fd) then holds the
// whole archive.
Result finish(Packer &p);

// Frees zlib's state.
void release(Packer &p);

} // namespace zip_pack
