// Unpacking keeps three rules: every name becomes exactly one file name inside the
// folder or the whole unpack is refused before anything is written; the folder is new
// or empty; and each text is written so that the builder stores it back byte for byte.
#include "tools/mkdb_unpack.h"

#include <zip.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/cp437_text.h"
#include "tools/mkdb_layout.h"
#include "tools/mkdb_messages.h"
#include "tools/mkdb_repack.h"
#include "tools/mkdb_tree.h"
#include "tools/mkdb_zip.h"

namespace fs = std::filesystem;

namespace mkdb_unpack {

namespace {

constexpr std::size_t longest_file_name = 255; // bytes, as Linux file systems take them
constexpr const char *style_suffix = ".txt";

// One file of the tree to be: its path below the folder and its bytes.
struct File {
  fs::path relative;
  std::string bytes;
};

// The tree to be, in the order it is written: folders before what they hold.
struct Plan {
  std::vector<fs::path> folders;
  std::vector<File> files;
};

// A database archive open for reading, from a file or from bytes held in memory.
struct Archive {
  zip_t *za = nullptr;
  std::string bytes; // what an archive read from memory reads from
  Archive() = default;
  Archive(const Archive &) = delete;
  Archive &operator=(const Archive &) = delete;
  ~Archive() {
    if (za)
      zip_discard(za);
  }
};

bool open_file(Archive &a, const fs::path &path) {
  int error = 0;
  a.za = zip_open(path.c_str(), ZIP_RDONLY, &error);
  return a.za != nullptr;
}

bool open_bytes(Archive &a, std::string bytes) {
  a.bytes = std::move(bytes);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t *source = zip_source_buffer_create(a.bytes.data(), a.bytes.size(), 0, &error);
  if (source)
    a.za = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (source && !a.za)
    zip_source_free(source);
  zip_error_fini(&error);
  return a.za != nullptr;
}

// Member names of the archive in upper case, to tell which ones no list reaches.
std::set<std::string> member_names(zip_t *za) {
  std::set<std::string> names;
  const zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < n; ++i)
    if (const char *name = zip_get_name(za, zip_uint64_t(i), 0)) {
      std::string upper(name);
      std::transform(upper.begin(), upper.end(), upper.begin(),
                     [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
      names.insert(upper);
    }
  return names;
}

// Reads a member, noting that it was reached; an error names it when it is missing.
std::optional<std::string> take(zip_t *za, std::set<std::string> &unreached,
                                const std::string &name, const std::string &where,
                                const std::string &what) {
  unreached.erase(name);
  std::optional<std::string> data = mkdb_repack::archive_member(za, name);
  if (!data)
    mkdb_messages::error(where + ": " + name + " (" + what + ") is missing or unreadable");
  return data;
}

// Why a name cannot be one file name of the tree that comes back the same; "" when it
// can. `suffix` follows the name in its file name.
std::string unusable(const std::string &name, const std::string &suffix) {
  if (name.empty())
    return "it is empty";
  if (std::any_of(name.begin(), name.end(), [](char c) { return (unsigned char)c < 0x20; }))
    return "it holds a control character";
  if (name.find('/') != std::string::npos)
    return "it holds a '/'";
  if (name == "." || name == "..")
    return "it names a folder itself";
  if (name[0] == '.')
    return "it begins with '.', and the builder skips hidden names";
  if (cp437_text::to_utf8(name).size() + suffix.size() > longest_file_name)
    return "it is too long for a file name";
  return "";
}

// Why an order file cannot give the name its place; "" when it can. The builder reads
// each line with its blanks trimmed, '#' lines as comments, and a style by its name or
// its file name.
std::string not_orderable(const std::string &name, const std::vector<std::string> &all,
                          const std::string &suffix) {
  if (name.front() == ' ' || name.front() == '\t' || name.back() == ' ' || name.back() == '\t')
    return "it begins or ends with a blank, which an order file cannot hold";
  if (name[0] == '#')
    return "it begins with '#', which an order file reads as a comment";
  if (suffix.empty() && name == mkdb_tree::order_file_name)
    return std::string("the folder's order file takes the name ") + mkdb_tree::order_file_name;
  if (!suffix.empty() && std::find(all.begin(), all.end(), name + suffix) != all.end())
    return "another style's name is this one with \"" + suffix +
           "\", so the order file cannot "
           "tell them apart";
  return "";
}

// Checks one list's names and puts what they need into the plan: the names as UTF-8
// file names, and an ORDER file in `folder` when the list is not in name order. Gives the
// names (empty after an error).
std::vector<std::string> plan_list(Plan &plan, const fs::path &folder, const std::string &where,
                                   const std::string &list_bytes, const std::string &suffix) {
  const std::vector<std::string> names = cp437_text::split_lines(list_bytes);
  if (mkdb_layout::list_text(names) != list_bytes)
    mkdb_messages::warning(where + ": rebuilt, the list holds the same entries each ended by "
                                   "CR LF (its line ends or a Ctrl-Z mark differ now)");
  if (names.empty())
    mkdb_messages::warning(where + ": the list is empty; the builder refuses an empty folder");
  std::vector<std::string> utf8;
  for (const std::string &n : names)
    utf8.push_back(cp437_text::to_utf8(n));
  std::vector<std::string> sorted = utf8;
  std::sort(sorted.begin(), sorted.end(), mkdb_tree::name_order);
  const bool needs_order = sorted != utf8;
  bool ok = true;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string why = unusable(names[i], suffix);
    if (why.empty() &&
        std::find(utf8.begin(), utf8.begin() + long(i), utf8[i]) != utf8.begin() + long(i))
      why = "the list holds it twice";
    if (why.empty() && needs_order)
      why = not_orderable(utf8[i], utf8, suffix);
    if (!why.empty()) {
      mkdb_messages::error(where + ": entry " + std::to_string(i + 1) + " \"" + utf8[i] +
                           "\" cannot be written as a file name: " + why);
      ok = false;
    }
  }
  if (!ok)
    return {};
  if (needs_order) {
    std::string order = "# The list order (velmoran-mkdb --unpack).\n";
    for (const std::string &n : utf8)
      order += n + "\n";
    plan.files.push_back({folder / mkdb_tree::order_file_name, order});
  }
  return names;
}

// A style text as UTF-8 that the builder turns back into the same bytes; a warning when
// the member is not in the builder's form and so will not come back unchanged.
std::string style_source(const std::string &member, const std::string &where) {
  std::string source = cp437_text::to_utf8(member);
  if (cp437_text::to_dos_text(source).text != member)
    mkdb_messages::warning(where + ": rebuilt, the text is stored with every line ended by CR "
                                   "LF and nothing after a Ctrl-Z (its bytes differ now)");
  return source;
}

// Plans manufacturer m's folder from its model archive; errors are reported.
void plan_manufacturer(Plan &plan, Counts &counts, int m, const fs::path &folder,
                       const std::string &archive_bytes, const std::string &label) {
  const std::string v = mkdb_layout::model_archive_name(m);
  Archive inner;
  if (!open_bytes(inner, archive_bytes)) {
    mkdb_messages::error(v + " (" + label + "): not a readable archive");
    return;
  }
  std::set<std::string> unreached = member_names(inner.za);
  const std::string b = mkdb_layout::model_list_name(m);
  const auto models = take(inner.za, unreached, b, v, "the model list of " + label);
  if (!models)
    return;
  const std::vector<std::string> model_names =
      plan_list(plan, folder, v + "/" + b + " (" + label + ")", *models, "");
  for (std::size_t di = 0; di < model_names.size(); ++di) {
    const int d = int(di) + 1;
    const fs::path model_folder = folder / cp437_text::to_utf8(model_names[di]);
    const std::string model_label = label + " " + cp437_text::to_utf8(model_names[di]);
    plan.folders.push_back(model_folder);
    ++counts.models;
    const std::string c = mkdb_layout::style_list_name(m, d);
    const auto styles = take(inner.za, unreached, c, v, "the style list of " + model_label);
    if (!styles)
      continue;
    const std::vector<std::string> style_names = plan_list(
        plan, model_folder, v + "/" + c + " (" + model_label + ")", *styles, style_suffix);
    for (std::size_t si = 0; si < style_names.size(); ++si) {
      const std::string name = mkdb_layout::style_file_name(m, d, int(si) + 1);
      const std::string style = cp437_text::to_utf8(style_names[si]);
      const auto text = take(inner.za, unreached, name, v, "the style " + style);
      if (!text)
        continue;
      plan.files.push_back(
          {model_folder / (style + style_suffix), style_source(*text, v + "/" + name)});
      ++counts.styles;
    }
  }
  for (const std::string &name : unreached)
    mkdb_messages::warning(v + "/" + name + ": no list reaches it; it is left out");
}

// The folder to write into: new, or an empty folder; false after an error.
bool folder_usable(const fs::path &dir) {
  std::error_code ec;
  const fs::file_status status = fs::status(dir, ec);
  if (!fs::exists(status))
    return true;
  if (!fs::is_directory(status)) {
    mkdb_messages::error(dir.string() + ": is there and is not a folder");
    return false;
  }
  if (!fs::is_empty(dir, ec) || ec) {
    mkdb_messages::error(dir.string() +
                         ": is not empty; --unpack writes only into a new or empty folder, so "
                         "that no file of an existing tree is replaced");
    return false;
  }
  return true;
}

// A file that did not exist before, with the bytes; false after an error.
bool write_new(const fs::path &path, const std::string &bytes) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(path, ec))) {
    mkdb_messages::error(path.string() + ": appeared while unpacking; not replaced");
    return false;
  }
  std::ofstream out(path, std::ios::binary);
  if (!out || !out.write(bytes.data(), std::streamsize(bytes.size())) || !out.flush()) {
    mkdb_messages::error(path.string() + ": cannot be written");
    return false;
  }
  return true;
}

bool write_plan(const fs::path &dir, const Plan &plan) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    mkdb_messages::error(dir.string() + ": cannot be made: " + ec.message());
    return false;
  }
  for (const fs::path &folder : plan.folders)
    if (!fs::create_directory(dir / folder, ec)) {
      mkdb_messages::error((dir / folder).string() + ": cannot be made" +
                           (ec ? ": " + ec.message() : std::string(" (it is there already)")));
      return false;
    }
  for (const File &f : plan.files)
    if (!write_new(dir / f.relative, f.bytes))
      return false;
  return true;
}

} // namespace

bool unpack(const fs::path &database, const fs::path &dir, Counts &counts) {
  if (!folder_usable(dir))
    return false;
  Archive outer;
  if (!open_file(outer, database)) {
    mkdb_messages::error(database.string() + ": not a readable archive");
    return false;
  }
  const int errors_before = mkdb_messages::error_count();
  std::set<std::string> unreached = member_names(outer.za);
  const std::string a0 = mkdb_layout::manufacturer_list_name();
  const auto makers = take(outer.za, unreached, a0, database.string(), "the manufacturer list");
  if (!makers)
    return false;
  Plan plan;
  const std::vector<std::string> maker_names = plan_list(plan, "", a0, *makers, "");
  for (std::size_t mi = 0; mi < maker_names.size(); ++mi) {
    const int m = int(mi) + 1;
    const std::string label = cp437_text::to_utf8(maker_names[mi]);
    const fs::path folder = label;
    plan.folders.push_back(folder);
    ++counts.manufacturers;
    const std::string v = mkdb_layout::model_archive_name(m);
    const auto archive = take(outer.za, unreached, v, database.string(), "the models of " + label);
    if (archive)
      plan_manufacturer(plan, counts, m, folder, *archive, label);
  }
  for (const std::string &name : unreached)
    mkdb_messages::warning(database.string() + "/" + name + ": no list reaches it; it is left out");
  if (maker_names.empty() && mkdb_messages::error_count() == errors_before)
    mkdb_messages::error(a0 + ": names no manufacturer");
  if (mkdb_messages::error_count() != errors_before) {
    mkdb_messages::error(dir.string() + ": nothing written");
    return false;
  }
  return write_plan(dir, plan);
}

} // namespace mkdb_unpack
