// Reading the sysop's source tree: one folder per manufacturer, one per model,
// one .txt file per style, an optional ORDER file per folder; numbering follows.
#pragma once

#include <filesystem>
#include <string>

#include "tools/mkdb_layout.h"

namespace mkdb_tree {

// The name of a folder's order file: one entry name per line, in the order the
// lists should show; '#' lines and blank lines are skipped.
constexpr const char *order_file_name = "ORDER";

// The order of a folder's entries without an order file: by name, letter case aside
// (names equal but for it in byte order).
bool name_order(const std::string &a, const std::string &b);

// Fills `db` from the tree at `root`; false when an error was reported.
bool read_tree(const std::filesystem::path &root, mkdb_layout::Database &db);

} // namespace mkdb_tree
