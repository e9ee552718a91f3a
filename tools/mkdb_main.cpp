// velmoran-mkdb: builds the door's vehicle database VELMORAN.DB from a source
// tree, re-packs an existing set of list files, or unpacks a database into a tree.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/process/program_info.h"
#include "tools/mkdb_layout.h"
#include "tools/mkdb_messages.h"
#include "tools/mkdb_repack.h"
#include "tools/mkdb_tree.h"
#include "tools/mkdb_unpack.h"
#include "tools/mkdb_zip.h"

namespace {

// Printed whole on standard output for -h, and on standard error below the message when the
// command line is wrong. It is not made from option_table, so an option added there has to be
// described here by hand.
constexpr const char *usage_text =
    "Usage: velmoran-mkdb [OPTIONS] SOURCE_DIR\n"
    "       velmoran-mkdb --repack [OPTIONS] LIST_DIR\n"
    "       velmoran-mkdb --unpack DATABASE DIR\n"
    "\n"
    "Builds the door's vehicle database VELMORAN.DB.\n"
    "\n"
    "SOURCE_DIR holds one folder per manufacturer, in it one folder per model, in\n"
    "that one .txt file per style (its dealer-invoice text; the line holding \"****\"\n"
    "opens the standard equipment):  SOURCE_DIR/<manufacturer>/<model>/<style>.txt\n"
    "Lists follow the names in alphabetical order; an ORDER file in a folder, one\n"
    "name per line, gives another order. Names and texts are written in code page\n"
    "437 with CR LF line ends.\n"
    "\n"
    "With --repack, LIST_DIR holds an existing set of database files: A.0 and, for\n"
    "each manufacturer m, V.m or its loose B.m, Cd.m and MdSs.m files. They are\n"
    "checked and packed unchanged.\n"
    "\n"
    "With --unpack, DATABASE (such as an old board's VELMORAN.DB) is written out as\n"
    "the source tree under DIR, which must not exist or be empty: style texts in\n"
    "UTF-8, ORDER files where a list is not in name order. Building DIR again gives\n"
    "the same lists and style files. A name that cannot be a file name in DIR (a\n"
    "'/', \"..\", empty, control characters) is refused, and nothing is written.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE   the database to write (default VELMORAN.DB)\n"
    "  -r, --repack        pack an existing set of list files\n"
    "  -u, --unpack FILE   write the database FILE out as a tree in DIR\n"
    "  -p, --progress      show progress even for a small tree\n"
    "  -q, --quiet         no progress and no summary line\n"
    "  -h, --help          show this text\n"
    "  -V, --version       show the version\n"
    "\n"
    "Exit codes: 0 built (warnings allowed), 1 errors, 2 wrong command line.\n";

// What parse gathers from the command line; the starting values hold for options not given. A
// filled `unpack` switches main from building to unpacking, and with it the meaning of `source`:
// the folder to read when building, the folder to write when unpacking.
struct Options {
  std::string output = "VELMORAN.DB";
  std::string source;
  std::string unpack; // the database to unpack into `source`
  bool repack = false;
  bool progress = false;
  bool quiet = false;
  bool help = false;
  bool version = false;
};

enum class Takes { nothing, value };
// One row per option. `apply` stores the setting in Options; it gets a null `value` when `takes`
// is nothing, so such a row must not use it. The lambdas capture nothing, which is what lets them
// stand here as plain function pointers.
struct OptionEntry {
  const char *short_name;
  const char *long_name;
  Takes takes;
  void (*apply)(Options &, const char *value);
};
constexpr OptionEntry option_table[] = {
    {"-o", "--output", Takes::value, [](Options &o, const char *v) { o.output = v; }},
    {"-r", "--repack", Takes::nothing, [](Options &o, const char *) { o.repack = true; }},
    {"-p", "--progress", Takes::nothing, [](Options &o, const char *) { o.progress = true; }},
    {"-q", "--quiet", Takes::nothing, [](Options &o, const char *) { o.quiet = true; }},
    {"-u", "--unpack", Takes::value, [](Options &o, const char *v) { o.unpack = v; }},
    {"-h", "--help", Takes::nothing, [](Options &o, const char *) { o.help = true; }},
    {"-V", "--version", Takes::nothing, [](Options &o, const char *) { o.version = true; }},
};

// Gives an empty text when the command line is good, otherwise what is wrong.
std::string parse(int argc, char **argv, Options &options) {
  // Arguments are taken from left to right and the first fault ends the parse, with everything
  // before it already stored in `options`. So "-h --bogus" leaves help set, while "--bogus -h"
  // does not.
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    // A lone "-" counts as a folder name, not as an option.
    if (arg[0] != '-' || arg[1] == '\0') {
      if (!options.source.empty())
        return std::string("one folder only, not also \"") + arg + "\"";
      options.source = arg;
      continue;
    }
    const OptionEntry *option = nullptr;
    for (const OptionEntry &s : option_table)
      if (std::strcmp(arg, s.short_name) == 0 || std::strcmp(arg, s.long_name) == 0)
        option = &s;
    if (!option)
      return std::string("unknown option \"") + arg + "\"";
    const char *value = nullptr;
    if (option->takes == Takes::value) {
      if (i + 1 >= argc)
        return std::string(arg) + " needs a value";
      // The value is the next argument as it stands, even when it begins with '-': "-o -q" names a
      // file "-q". Advancing `i` here keeps the loop from reading the value again as an option or
      // a folder.
      value = argv[++i];
    }
    option->apply(options, value);
  }
  // Help and version need no folder. With --unpack the folder is DIR, so "--unpack db" alone ends
  // here: db was used up as the option's value.
  if (!options.help && !options.version && options.source.empty())
    return "no folder given";
  if (!options.unpack.empty() && options.repack)
    return "--unpack and --repack do not go together";
  return "";
}

// Runs the --unpack mode and gives the exit code main returns. A failure prints the number of
// errors even with -q, which silences only the closing line.
int unpack(const Options &options) {
  mkdb_unpack::Counts counts;
  if (!mkdb_unpack::unpack(options.unpack, options.source, counts)) {
    std::fprintf(stderr, "velmoran-mkdb: %d error(s)\n", mkdb_messages::error_count());
    return 1;
  }
  mkdb_messages::summary(options.source + ": " + std::to_string(counts.manufacturers) +
                         " manufacturers, " + std::to_string(counts.models) + " models, " +
                         std::to_string(counts.styles) + " styles written");
  return 0;
}

} // namespace

// The order of the tests decides which request wins: help, a wrong command line, version,
// unpacking, and last a build. A build fills `db` through one of two readers and hands it to
// write_database, so both kinds of source share everything after the reading.
int main(int argc, char **argv) {
  Options options;
  const std::string wrong = parse(argc, argv, options);
  // Tested before `wrong`, so a help option read ahead of a fault still gives the text and exit
  // code 0.
  if (options.help) {
    std::fputs(usage_text, stdout);
    return 0;
  }
  if (!wrong.empty()) {
    std::fprintf(stderr, "velmoran-mkdb: %s\n\n%s", wrong.c_str(), usage_text);
    return 2;
  }
  if (options.version) {
    std::fputs(program_info::version_line("velmoran-mkdb").c_str(), stdout);
    return 0;
  }
  // Both settings must be in place before any reading or writing, because progress_start looks at
  // them once, when it decides whether progress is shown.
  mkdb_messages::set_quiet(options.quiet);
  mkdb_messages::set_progress(options.progress);
  if (!options.unpack.empty())
    return unpack(options);
  const auto started = std::chrono::steady_clock::now();

  mkdb_layout::Database db;
  const bool read = options.repack ? mkdb_repack::read_lists(options.source, db)
                                   : mkdb_tree::read_tree(options.source, db);
  // A failed read returns before write_database is called, so an earlier database at the output
  // path keeps its bytes.
  if (!read) {
    std::fprintf(stderr, "velmoran-mkdb: %d error(s); %s not written\n",
                 mkdb_messages::error_count(), options.output.c_str());
    return 1;
  }
  std::uintmax_t size = 0;
  if (!mkdb_zip::write_database(db, options.output, size)) {
    std::fprintf(stderr, "velmoran-mkdb: %s not written\n", options.output.c_str());
    return 1;
  }
  // The time covers reading and writing together. A steady clock is used so that a change of the
  // system time cannot distort it.
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  char line[512];
  // The text with the warning count is a temporary that lives until snprintf returns, so its
  // c_str() holds long enough. Without warnings that part is empty; a line of more than 511
  // characters is cut to fit.
  std::snprintf(
      line, sizeof line, "%s: %d manufacturers, %d models, %d styles; %ju bytes in %.2f s%s",
      options.output.c_str(), db.manufacturers, db.models, db.styles, size, seconds,
      mkdb_messages::warning_count()
          ? (", " + std::to_string(mkdb_messages::warning_count()) + " warning(s)").c_str()
          : "");
  mkdb_messages::summary(line);
  return 0;
}
