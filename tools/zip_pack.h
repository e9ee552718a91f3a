// The database builder's archives on the shared ZIP writer: packed whole in memory, and
// plain ones only (no ZIP64): a member or a directory that would need more is refused.
#pragma once

#include "platform/zip/zip_write.h"

#include <ctime>
#include <string_view>

namespace zip_pack {

// bytes holds the archive so far (fd stays -1); the buffers are kept from one to the next.
using Packer = zip_write::Writer;

// Empties the archive, keeping the buffers for the next one.
void restart(Packer &p);

// Adds data under name (code page 437 bytes), deflated or stored. False when the
// archive would grow past what a plain (not ZIP64) archive can hold.
bool add(Packer &p, std::string_view name, std::string_view data, std::time_t mtime, bool compress);

// Appends the central directory and the end record: bytes is then the whole archive.
bool finish(Packer &p);

// Frees zlib's state.
void release(Packer &p);

} // namespace zip_pack
