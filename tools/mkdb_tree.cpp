// Entries follow the ORDER file, the rest by name (letter case ignored, then exact), and their
// number is their place; dot names are skipped, strays warned of, and a name converted to
// code page 437 that holds a control character is an error.
#include "tools/mkdb_tree.h"

#include <algorithm>
#include <fstream>

#include "tools/cp437_text.h"
#include "tools/mkdb_checks.h"
#include "tools/mkdb_messages.h"

namespace fs = std::filesystem;

namespace mkdb_tree {

namespace {

// The position of an entry in its sorted vector decides its number, so both fields travel
// together. The path keeps the real file name, which the key loses for styles.
struct Entry {
  std::string key; // the name the lists show: the folder name, or the file name without .txt
  fs::path path;
};

enum class Want { folders, style_files };

// Changes only the ASCII letters A to Z, whatever the locale. The bytes of multi-byte characters
// stay as they are and the length is kept.
std::string lower(std::string s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Asks for more than four bytes so that cutting the suffix off leaves a key that isn't empty:
// "a.TXT" passes, ".txt" alone does not.
bool ends_with_txt(const std::string &name) {
  return name.size() > 4 && lower(name.substr(name.size() - 4)) == ".txt";
}

bool by_name(const Entry &a, const Entry &b) {
  return name_order(a.key, b.key);
}

std::string trimmed(std::string s) {
  const auto first = s.find_first_not_of(" \t\r");
  // Without this return a blank line would pass npos to substr, which throws.
  if (first == std::string::npos)
    return "";
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

std::string joined(const std::vector<Entry> &entries, std::size_t from) {
  std::string text;
  for (std::size_t i = from; i < entries.size(); ++i)
    text += (text.empty() ? "\"" : ", \"") + entries[i].key + "\"";
  return text;
}

// Puts the entries in the order file's order; the rest follow by name.
std::vector<Entry> apply_order(const std::string &where, const fs::path &order_file,
                               std::vector<Entry> entries) {
  // Read as binary, so a file with CR LF line ends leaves a CR on each line; trimmed() takes it
  // off.
  std::ifstream in(order_file, std::ios::binary);
  if (!in) {
    mkdb_messages::warning(where + ": the order file cannot be read; entries are in name order");
    return entries;
  }
  std::vector<Entry> ordered;
  // Runs parallel to entries by index, so entries must keep its order until the leftovers are
  // gathered below.
  std::vector<bool> taken(entries.size(), false);
  std::string line;
  while (std::getline(in, line)) {
    line = trimmed(line);
    if (line.empty() || line[0] == '#')
      continue;
    // The match is exact, letter case included, and the first hit in name order wins. With styles
    // "a.txt" and "a.txt.txt" the keys are "a" and "a.txt", and the line "a.txt" finds the first
    // one by its file name.
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry &e) {
      return e.key == line || e.path.filename().string() == line;
    });
    if (it == entries.end()) {
      mkdb_messages::warning(where + ": " + order_file_name + " names \"" + line +
                             "\", which is not there");
      continue;
    }
    const auto i = static_cast<std::size_t>(it - entries.begin());
    if (taken[i]) {
      mkdb_messages::warning(where + ": " + order_file_name + " names \"" + line +
                             "\" twice; the first place counts");
      continue;
    }
    taken[i] = true;
    ordered.push_back(*it);
  }
  // Marks where the named entries end; what is appended after it is what the warning lists.
  const std::size_t named = ordered.size();
  // The entries arrive sorted, so those left over stay in name order without another sort.
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (!taken[i])
      ordered.push_back(entries[i]);
  if (ordered.size() > named)
    mkdb_messages::warning(where + ": not named in " + order_file_name +
                           ", so placed after the named entries: " + joined(ordered, named));
  return ordered;
}

// The entries of one folder in list order.
std::vector<Entry> folder_entries(const std::string &where, const fs::path &dir, Want want) {
  std::vector<Entry> entries;
  fs::path order_file;
  std::error_code ec;
  // Stepping with increment(ec) instead of ++ keeps a read failure from throwing; the loop ends
  // and the failure is reported after it.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.')
      continue;
    // Tested before the wanted kind, so an order file is neither listed nor warned of. A folder
    // called ORDER is no regular file and goes on as an ordinary entry.
    if (lower(name) == lower(order_file_name) && it->is_regular_file(ec)) {
      order_file = it->path();
      continue;
    }
    if (want == Want::folders && it->is_directory(ec)) {
      entries.push_back({name, it->path()});
    } else if (want == Want::style_files && it->is_regular_file(ec) && ends_with_txt(name)) {
      entries.push_back({name.substr(0, name.size() - 4), it->path()});
    } else {
      mkdb_messages::warning(
          where + "/" + name + ": ignored (" +
          (want == Want::folders ? "only folders belong here" : "styles are .txt files") + ")");
    }
  }
  if (ec)
    mkdb_messages::error(where + ": cannot be read: " + ec.message());
  // Directory iteration has no defined order; sorting makes the numbers repeatable and gives
  // apply_order the name order it relies on.
  std::sort(entries.begin(), entries.end(), by_name);
  return order_file.empty() ? entries : apply_order(where, order_file, std::move(entries));
}

// The list names in code page 437, each checked; false when one is unusable.
bool list_names(const std::string &where, const std::vector<Entry> &entries,
                std::vector<std::string> &names) {
  bool ok = true;
  for (const Entry &e : entries) {
    const cp437_text::Converted name = cp437_text::to_cp437(e.key);
    if (name.unmapped > 0)
      mkdb_messages::warning(
          where + "/" + e.key + ": " + std::to_string(name.unmapped) +
          " character(s) of the name have no code page 437 form and are written as '?'");
    // The check stands left of && so that it runs for every name, even after one has failed.
    ok = mkdb_checks::check_name(where + "/" + e.key, name.text) && ok;
    // Added even when the check failed, so names keeps the same positions as entries.
    names.push_back(name.text);
  }
  return ok;
}

} // namespace

// "audi" comes before "BMW", though in plain byte order 'B' precedes 'a'. "Audi" and "audi" tie in
// lower case, and the exact comparison puts "Audi" first. The unpacker sorts with this too, to
// decide whether a folder needs an ORDER file, so both sides must agree.
bool name_order(const std::string &a, const std::string &b) {
  const std::string la = lower(a), lb = lower(b);
  return la != lb ? la < lb : a < b;
}

// Apart from a root that is no folder, an error does not stop the walk, so one run reports as many
// as it can and db may be partly filled when the result is false. Model and style totals and
// archives are added to what db holds, so pass a fresh one.
bool read_tree(const fs::path &root, mkdb_layout::Database &db) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    mkdb_messages::error(root.string() + ": not a folder");
    return false;
  }
  // The count is compared at the end, so errors reported before this call do not make it fail.
  const int errors_before = mkdb_messages::error_count();
  const std::vector<Entry> makers = folder_entries(root.string(), root, Want::folders);
  if (makers.empty())
    mkdb_messages::error(root.string() + ": no manufacturer folders");
  std::vector<std::string> maker_names;
  list_names(root.string(), makers, maker_names);
  mkdb_checks::check_list("manufacturer list", maker_names);
  db.manufacturer_list = {mkdb_layout::manufacturer_list_name(),
                          mkdb_layout::Source::bytes,
                          mkdb_layout::list_text(maker_names),
                          {},
                          "manufacturer list"};
  db.manufacturers = static_cast<int>(makers.size());

  for (std::size_t mi = 0; mi < makers.size(); ++mi) {
    // Vector positions start at 0, the numbers in member names at 1.
    const int m = static_cast<int>(mi) + 1;
    const std::string maker = makers[mi].key;
    mkdb_layout::ModelArchive archive;
    archive.name = mkdb_layout::model_archive_name(m);
    archive.label = maker;
    const std::vector<Entry> models = folder_entries(maker, makers[mi].path, Want::folders);
    if (models.empty())
      mkdb_messages::error(maker + ": no model folders");
    std::vector<std::string> model_names;
    list_names(maker, models, model_names);
    mkdb_checks::check_list(maker + ": model list", model_names);
    // Members go in as the model list first, then for each model its style list followed by its
    // styles.
    archive.members.push_back({mkdb_layout::model_list_name(m),
                               mkdb_layout::Source::bytes,
                               mkdb_layout::list_text(model_names),
                               {},
                               maker + ": model list"});
    db.models += static_cast<int>(models.size());

    for (std::size_t di = 0; di < models.size(); ++di) {
      const int d = static_cast<int>(di) + 1;
      const std::string where = maker + "/" + models[di].key;
      const std::vector<Entry> styles = folder_entries(where, models[di].path, Want::style_files);
      if (styles.empty())
        mkdb_messages::error(where + ": no style files (.txt)");
      std::vector<std::string> style_names;
      list_names(where, styles, style_names);
      mkdb_checks::check_list(where + ": style list", style_names);
      archive.members.push_back({mkdb_layout::style_list_name(m, d),
                                 mkdb_layout::Source::bytes,
                                 mkdb_layout::list_text(style_names),
                                 {},
                                 where + ": style list"});
      // Style texts are not read here: the contents field stays empty and the path is handed on,
      // whereas the lists carry their bytes and no path.
      for (std::size_t si = 0; si < styles.size(); ++si)
        archive.members.push_back({mkdb_layout::style_file_name(m, d, static_cast<int>(si) + 1),
                                   mkdb_layout::Source::dos_text,
                                   {},
                                   styles[si].path.string(),
                                   where + "/" + styles[si].path.filename().string()});
      archive.styles += static_cast<int>(styles.size());
    }
    // The archive's total is complete only after its last model, and it is added before the
    // archive is moved away.
    db.styles += archive.styles;
    db.archives.push_back(std::move(archive));
  }
  return mkdb_messages::error_count() == errors_before;
}

} // namespace mkdb_tree
