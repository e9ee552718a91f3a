// Warnings and errors are always written and counted; quiet hides only progress and the
// summary. Progress shows in tenths, and only for 500 styles or more unless it is asked for.
#include "tools/mkdb_messages.h"

#include <cstdio>

namespace mkdb_messages {

namespace {
// A tree with at least this many style files shows its progress.
constexpr int large_tree_styles = 500;

bool quiet = false;
bool progress_forced = false;
int warnings = 0;
int errors = 0;
int progress_total = 0;
int progress_done = 0;
int progress_shown_tenths = 0;
bool progress_on = false;

void put(std::string_view kind, std::string_view text) {
  std::fprintf(stderr, "velmoran-mkdb: %.*s%.*s\n", static_cast<int>(kind.size()), kind.data(),
               static_cast<int>(text.size()), text.data());
}
} // namespace

void set_quiet(bool q) {
  quiet = q;
}
void set_progress(bool forced) {
  progress_forced = forced;
}

void warning(std::string_view text) {
  ++warnings;
  put("warning: ", text);
}

void error(std::string_view text) {
  ++errors;
  put("", text);
}

int warning_count() {
  return warnings;
}
int error_count() {
  return errors;
}

void progress_start(int total) {
  progress_total = total;
  progress_done = 0;
  progress_shown_tenths = 0;
  progress_on = !quiet && total > 0 && (progress_forced || total >= large_tree_styles);
}

void progress_step(std::string_view what) {
  ++progress_done;
  if (!progress_on)
    return;
  const int tenths = progress_done * 10 / progress_total;
  if (tenths <= progress_shown_tenths)
    return;
  progress_shown_tenths = tenths;
  std::fprintf(stderr, "velmoran-mkdb: %3d%% (%d of %d styles, %.*s)\n", tenths * 10, progress_done,
               progress_total, static_cast<int>(what.size()), what.data());
}

void summary(std::string_view text) {
  if (quiet)
    return;
  std::printf("%.*s\n", static_cast<int>(text.size()), text.data());
}

} // namespace mkdb_messages
