// PKZIP's part of writing an archive: a member copied as it is out of the archive being
// replaced; headers, fresh members and the end records are the shared writer's.
#pragma once

#include "platform/zip/zip_write.h"
#include "shell/zip_directory.h"

#include <string_view>

namespace zip_writer {

using zip_write::Result;
using zip_write::Writer;

// Copies a member of `from` under `name` (its data untouched), with the central
// record's extra field and comment given (a ZIP64 field in it is dropped: the sizes
// are written whole here).
Result copy_member(Writer &w, const zip_directory::Archive &from, const zip_directory::Entry &e,
                   std::string_view name, std::string_view central_extra, std::string_view comment);

} // namespace zip_writer
