// Only names of the database's shapes are taken (numbers without leading zeros, any letter
// case); every entry a list names must have its file, looked up in V.m when there is one, else
// among the loose files, which go into V.m under their upper-case names.
#include "tools/mkdb_repack.h"

#include <zip.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>

#include "tools/cp437_text.h"
#include "tools/mkdb_checks.h"
#include "tools/mkdb_messages.h"
#include "tools/mkdb_zip.h"

namespace fs = std::filesystem;

namespace mkdb_repack {

namespace {

// The database's file names; '#' stands for a number without leading zeros.
enum class Kind { manufacturer_list, model_archive, model_list, style_list, style_file };
// In a shape every character but '#' stands for itself. Letters must be upper case here, since
// parse_name raises only the name's characters before it compares.
struct Pattern {
  const char *shape;
  Kind kind;
};
constexpr Pattern patterns[] = {
    {"A.0", Kind::manufacturer_list}, {"V.#", Kind::model_archive}, {"B.#", Kind::model_list},
    {"C#.#", Kind::style_list},       {"M#S#.#", Kind::style_file},
};

// For every shape that has numbers the manufacturer's comes last, which read_lists relies on:
// "C2.3" gives {2, 3} and belongs to manufacturer 3. A.0 gives no numbers at all.
struct FileName {
  Kind kind;
  std::vector<int> numbers; // in the order they stand in the name
};

// Tries each shape in turn, walking shape and name side by side, and gives the first that uses up
// the whole name. "m2s10.3" fits M#S#.# with the numbers {2, 10, 3}; "B.03" and "B.1x" fit none.
std::optional<FileName> parse_name(const std::string &name) {
  for (const Pattern &p : patterns) {
    FileName parsed{p.kind, {}};
    std::size_t i = 0;
    bool ok = true;
    for (const char *c = p.shape; *c && ok; ++c) {
      if (*c != '#') {
        // The length is tested first, so a name shorter than its shape fails here without being
        // read past its end.
        ok = i < name.size() && std::toupper(static_cast<unsigned char>(name[i])) == *c;
        ++i;
        continue;
      }
      const std::size_t start = i;
      long value = 0;
      // Reading stops once the value reaches 100000, so a long run of digits cannot overflow.
      // 99999 is the largest number taken; 100000 ends the loop and is refused below.
      while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])) && value < 100000)
        value = value * 10 + (name[i++] - '0');
      // At least one digit is needed and the first may not be '0'. That refuses "B.0" as well as
      // "B.01", in keeping with members counted from 1 and with the names mkdb_layout makes.
      ok = i > start && name[start] != '0' && value < 100000;
      parsed.numbers.push_back(static_cast<int>(value));
    }
    if (ok && i == name.size())
      return parsed;
  }
  return std::nullopt;
}

// Finds a member's bytes by its name; empty when it is not there.
using Lookup = std::function<std::optional<std::string>(const std::string &name)>;

// What one manufacturer adds to the database's totals: models as its list names them, styles only
// where the style file was found.
struct Counts {
  int models = 0;
  int styles = 0;
};

// Checks manufacturer m's lists and that every entry in them has its files.
Counts check_manufacturer(int m, const std::string &maker, const std::string &where,
                          const Lookup &lookup) {
  // The lists are followed downwards: B.m gives the models, each Cd.m its styles, and each style
  // must have its MdSs.m. Errors go to mkdb_messages and the walk goes on, so one run names as
  // many missing files as it can reach. `lookup` hides whether the bytes come from an archive or
  // from loose files.
  Counts counts;
  const std::string model_list = mkdb_layout::model_list_name(m);
  const auto models = lookup(model_list);
  if (!models) {
    mkdb_messages::error(where + ": " + model_list + " (the model list of " + maker +
                         ") is missing");
    // Without the model list there is nothing to follow, so the counts stay 0; read_lists still
    // goes on to the next manufacturer.
    return counts;
  }
  const std::vector<std::string> model_names = cp437_text::split_lines(*models);
  mkdb_checks::check_list(model_list + " (" + maker + ")", model_names);
  counts.models = static_cast<int>(model_names.size());
  // Entry d of the list, counted from 1, is model_names[d - 1]. Entries after the hundredth are
  // checked too, though check_list has warned that the door does not show them.
  for (int d = 1; d <= counts.models; ++d) {
    const std::string style_list = mkdb_layout::style_list_name(m, d);
    const auto list = lookup(style_list);
    if (!list) {
      mkdb_messages::error(where + ": " + style_list + " (the style list of " + maker + " " +
                           cp437_text::to_utf8(model_names[d - 1]) + ") is missing");
      continue;
    }
    const std::vector<std::string> style_names = cp437_text::split_lines(*list);
    mkdb_checks::check_list(style_list, style_names);
    for (int s = 1; s <= static_cast<int>(style_names.size()); ++s) {
      const std::string style_file = mkdb_layout::style_file_name(m, d, s);
      // Only whether something was found matters here, so an empty style file counts as present.
      // One that cannot be read counts as missing.
      if (lookup(style_file)) {
        ++counts.styles;
        continue;
      }
      mkdb_messages::error(where + ": " + style_file + " (the style " +
                           cp437_text::to_utf8(style_names[s - 1]) + ") is missing");
    }
  }
  return counts;
}

} // namespace

// The size from zip_stat sets the buffer, and the member is then read in one call. A read that
// gives fewer bytes or an error returns nothing, so a caller never gets part of a member. The
// archive stays open and remains the caller's to close.
std::optional<std::string> archive_member(zip_t *za, const std::string &name) {
  zip_stat_t st;
  if (zip_stat(za, name.c_str(), ZIP_FL_NOCASE, &st) < 0)
    return std::nullopt;
  zip_file_t *f = zip_fopen(za, name.c_str(), ZIP_FL_NOCASE);
  if (!f)
    return std::nullopt;
  std::string data(st.size, '\0');
  const zip_int64_t got = zip_fread(f, data.data(), st.size);
  zip_fclose(f);
  if (got != static_cast<zip_int64_t>(st.size))
    return std::nullopt;
  return data;
}

// Gathers the files under upper-case names, reads A.0 for the number of manufacturers, then checks
// and adds V.1, V.2 and so on in that order. `db` gets paths rather than contents, and it may be
// partly filled when the result is false.
bool read_lists(const fs::path &dir, mkdb_layout::Database &db) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    mkdb_messages::error(dir.string() + ": not a folder");
    return false;
  }
  // The helpers report errors without returning them, so success is judged at the end by whether
  // the count has grown. Errors counted before this call do not matter.
  const int errors_before = mkdb_messages::error_count();
  // The files by their upper-case names, as DOS would see them.
  std::map<std::string, fs::path> files;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // Hidden files and anything that is not a regular file, such as a subfolder, are passed over
    // without a warning.
    if (name.empty() || name[0] == '.' || !it->is_regular_file(ec))
      continue;
    // Tested before the name is raised to upper case, so the warning shows it as it stands in the
    // folder. It also means every key of `files` is known to parse, which the packing loop below
    // depends on.
    if (!parse_name(name)) {
      mkdb_messages::warning(dir.string() + "/" + name + ": ignored (not a database file name)");
      continue;
    }
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    files[name] = it->path();
  }
  const auto a0 = files.find(mkdb_layout::manufacturer_list_name());
  std::string makers_text;
  if (a0 == files.end() || !mkdb_zip::read_file(a0->second, makers_text)) {
    mkdb_messages::error(dir.string() + ": A.0 (the manufacturer list) is missing");
    return false;
  }
  const std::vector<std::string> makers = cp437_text::split_lines(makers_text);
  mkdb_checks::check_list("A.0", makers);
  db.manufacturer_list = {"A.0", mkdb_layout::Source::copy, {}, a0->second, "A.0"};
  db.manufacturers = static_cast<int>(makers.size());

  // The names asked for come from mkdb_layout, already in upper case, so an exact search finds a
  // file such as "c1.1" under its key "C1.1".
  const Lookup loose = [&](const std::string &name) -> std::optional<std::string> {
    std::string data;
    const auto f = files.find(name);
    if (f == files.end() || !mkdb_zip::read_file(f->second, data))
      return std::nullopt;
    return data;
  };
  for (int m = 1; m <= db.manufacturers; ++m) {
    mkdb_layout::ModelArchive archive;
    archive.name = mkdb_layout::model_archive_name(m);
    archive.label = cp437_text::to_utf8(makers[m - 1]);
    Counts counts;
    const auto ready = files.find(archive.name);
    // A ready V.m takes precedence: loose files of the same manufacturer are then neither checked
    // nor packed. The archive is opened only to check its lists, while `existing` has the file
    // itself stored.
    if (ready != files.end()) {
      archive.existing = ready->second;
      int zerr = 0;
      zip_t *za = zip_open(ready->second.c_str(), ZIP_RDONLY, &zerr);
      if (!za) {
        mkdb_messages::error(ready->second.string() + ": not a readable archive");
        // The manufacturer is left out of `db`, but the error just counted makes read_lists return
        // false, so no database is built with a gap in its numbering.
        continue;
      }
      counts = check_manufacturer(m, archive.label, archive.name, [za](const std::string &name) {
        return archive_member(za, name);
      });
      // Closes the archive without writing anything back to the sysop's file.
      zip_discard(za);
    } else {
      counts = check_manufacturer(m, archive.label, dir.string(), loose);
      // Every loose file of manufacturer m goes into V.m, named as the door asks for it.
      for (const auto &[name, path] : files) {
        const auto parsed = parse_name(name);
        // The kind is tested first because A.0 has no numbers and back() on an empty vector is not
        // allowed. A loose file that no list names is packed as well. The map's order is the
        // members' order, by text: M1S10.1 comes before M1S2.1.
        if (parsed->kind == Kind::manufacturer_list || parsed->kind == Kind::model_archive ||
            parsed->numbers.back() != m)
          continue;
        archive.members.push_back({name, mkdb_layout::Source::copy, {}, path, name});
      }
    }
    archive.styles = counts.styles;
    db.models += counts.models;
    db.styles += counts.styles;
    db.archives.push_back(std::move(archive));
  }
  return mkdb_messages::error_count() == errors_before;
}

} // namespace mkdb_repack
