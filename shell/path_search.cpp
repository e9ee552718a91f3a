// A word with a directory is taken as written; otherwise the current directory gives batch
// files only, and each PATH folder the program as written or lower-cased, then NAME.BAT, then
// the name in any letter case. Nothing is run here and no shell is asked.
#include "shell/path_search.h"

#include "platform/dos/host_dir.h"
#include "platform/dos/host_file.h"

#include "shell/names.h"

#include <cstdlib>
#include <vector>

namespace path_search {

namespace {

// Splits PATH at its colons, keeping the order. An empty element becomes ".", so "/a::/b" gives
// /a, . and /b, and a PATH set to nothing gives just "."; the built-in list serves only when PATH
// is unset.
std::vector<std::string> path_dirs() {
  std::vector<std::string> dirs;
  const char *path = std::getenv("PATH");
  std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
  for (;;) {
    std::size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    dirs.push_back(dir.empty() ? "." : dir);
    if (colon == std::string_view::npos)
      break;
    rest.remove_prefix(colon + 1);
  }
  return dirs;
}

// The root is joined apart so that its names come out as "/name", not "//name".
std::string in_dir(const std::string &dir, std::string_view name) {
  return dir == "/" ? "/" + std::string(name) : dir + "/" + std::string(name);
}

// The entry of dir named name in any letter case (the exact name first).
std::string any_case(const std::string &dir, std::string_view name) {
  std::string exact = in_dir(dir, name);
  if (host_file::exists(exact))
    return exact;
  for (const std::string &entry : host_dir::list_names(dir))
    if (names::same_ignoring_case(entry, name))
      return in_dir(dir, entry);
  return std::string();
}

bool is_batch_name(std::string_view name) {
  return names::ends_with_ignoring_case(name, ".BAT");
}

// ".BAT" is added to whatever the word holds, unless it already ends so: "RUN" is looked for as
// RUN.BAT and "RUN.1" as RUN.1.BAT.
Found batch_in(const std::string &dir, std::string_view word) {
  std::string file =
      any_case(dir, is_batch_name(word) ? std::string(word) : std::string(word) + ".BAT");
  if (!file.empty() && host_file::is_plain_file(file))
    return {Kind::batch, file};
  return {};
}

// Tries two spellings without listing the directory: "LS" is tested as LS, then as ls. A
// mixed-case file such as Ls is left to the any_case step in find.
Found program_in(const std::string &dir, std::string_view word) {
  std::string exact = in_dir(dir, word);
  if (host_file::is_executable(exact))
    return {Kind::program, exact};
  std::string lower(word);
  for (char &c : lower)
    if (c >= 'A' && c <= 'Z')
      c = char(c - 'A' + 'a');
  if (host_file::is_executable(in_dir(dir, lower)))
    return {Kind::program, in_dir(dir, lower)};
  return {};
}

// A plain file under the exact name settles the search: if it is neither a batch file nor
// executable, the result is none and NAME.BAT is not tried.
Found with_directory(std::string_view word) {
  std::string host;
  if (names::to_host(word, host) && host_file::is_plain_file(host)) {
    if (is_batch_name(word))
      return {Kind::batch, host};
    if (host_file::is_executable(host))
      return {Kind::program, host};
    return {};
  }
  if (!names::has_extension(word) && names::to_host(std::string(word) + ".BAT", host) &&
      host_file::is_plain_file(host))
    return {Kind::batch, host};
  return {};
}

} // namespace

Found find(std::string_view word) {
  if (word.empty())
    return {};
  if (word.find_first_of("\\/:") != std::string_view::npos)
    return with_directory(word);
  if (Found f = batch_in(".", word); f.kind != Kind::none)
    return f;
  // Every form is tried in one folder before the next, so a match in another letter case in an
  // early folder wins over an exact one in a later folder.
  for (const std::string &dir : path_dirs()) {
    if (!is_batch_name(word))
      if (Found f = program_in(dir, word); f.kind != Kind::none)
        return f;
    if (Found f = batch_in(dir, word); f.kind != Kind::none)
      return f;
    // A word ending in .BAT is never started as a program, even when the file is executable.
    if (is_batch_name(word))
      continue;
    std::string file = any_case(dir, word);
    if (!file.empty() && host_file::is_executable(file))
      return {Kind::program, file};
  }
  return {};
}

// Unlike find, this tries only the spelling given and no batch files; the first folder with an
// executable of that name wins.
std::string find_program(std::string_view name) {
  for (const std::string &dir : path_dirs())
    if (host_file::is_executable(in_dir(dir, name)))
      return in_dir(dir, name);
  return std::string();
}

} // namespace path_search
