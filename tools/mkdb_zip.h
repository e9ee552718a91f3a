// Packing a database: each model archive V.m in memory, stored into VELMORAN.DB as it
// is written beside its final name; moved into place when whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "tools/mkdb_layout.h"

namespace mkdb_zip {

// A whole file into data; false when it cannot be opened or read.
bool read_file(const std::string &path, std::string &data);

// Writes `db` to `output`; gives false (after an error message) when it could
// not, leaving any earlier file of that name as it was. `size` gets the bytes.
bool write_database(const mkdb_layout::Database &db, const std::filesystem::path &output,
                    std::uintmax_t &size);

} // namespace mkdb_zip
