// A list is its file's first 100 lines of at most 80 characters; a number outside it is
// refused and asked again, Q quits and a lost call ends the prompt at once. A member that
// PKUNZIP cannot extract is logged in three lines and ends the door with PKUNZIP's code.
#include "door/selection.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "common/door_config.h"
#include "common/io_error.h"
#include "common/numbers.h"
#include "common/text_file.h"
#include "door/door_state.h"
#include "door/door_text.h"
#include "runtime/core/call_state.h"
#include "runtime/core/pcboard_io.h"
#include "runtime/display.h"
#include "runtime/input.h"
#include "runtime/outside.h"
#include "runtime/pcboard_files.h"
#include "runtime/startup.h"

namespace selection {

namespace {

using door_text::colour;
using door_text::joined;
using door_text::read_answer;
using door_text::work_path;

constexpr const char *database_name = "VELMORAN.DB";
constexpr std::size_t list_capacity = 100;   // entries a list holds
constexpr std::size_t list_line_length = 80; // characters of a list line read
constexpr int equipment_page = 20;           // equipment lines between pauses

// The destination argument for PKUNZIP; the backslash at its end marks it as a directory.
std::string work_dir_slash() {
  return joined({door_config::config.WorkDir.view(), "\\"});
}

std::string number_text(int n) {
  return util::int_text(n);
}

// "File was "archive" "member"", the last of the three log lines of a failure.
std::string file_was(std::string_view archive, std::string_view member) {
  return joined({"File was \"", archive, "\" \"", member, "\""});
}

// Reads a list file: each line one entry (at most 80 characters), the first 100
// lines only. A file that cannot be opened or read is a run-time I/O error.
std::vector<std::string> read_list(std::string_view list_path) {
  text_file::TextFile f;
  text_file::text_assign(f, list_path);
  text_file::text_reset_checked(f);
  std::vector<std::string> entries;
  while (entries.size() < list_capacity && !text_file::text_eof(f)) {
    std::string line;
    const int result = text_file::text_read_line_max(f, line, list_line_length);
    if (result != 0)
      io_error::raise(result, list_path);
    entries.push_back(std::move(line));
  }
  text_file::text_close(f);
  return entries;
}

// " 1 " to " 9 ", "10 " to "99 ", "100 ": the number and a space, cut to 5,
// one space in front when shorter than 3.
std::string entry_label(std::size_t i) {
  // With at most 100 entries the longest label is "100 ", four characters, so the cut to 5 changes
  // nothing at the present list_capacity.
  std::string label = (std::to_string(i) + " ").substr(0, 5);
  if (label.size() < 3)
    label.insert(0, " ");
  return label;
}

// The column layout's change to an entry: longer than 22 is cut to 22, shorter
// is padded to 23.
void fit_column(std::string &entry) {
  if (entry.size() > 22)
    entry.resize(22);
  else
    entry.resize(23, ' ');
}

// In the column layout the entries are changed in place: "Chevrolet" gets 14 spaces added.
// select_from_list therefore strips trailing spaces from the entry it returns, and a name longer
// than 22 is returned cut.
void show_list(ListLayout layout, std::string_view title, std::vector<std::string> &entries) {
  if (pcboard_io::pcb_sys.graphics_mode == 'Y')
    display::clear_screen();
  else
    display::new_line();
  display::display_line(joined({colour(7), title}));
  display::new_line();
  int column = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    display::display_text(joined({colour(6), entry_label(i + 1)}));
    if (layout == ListLayout::columns) {
      fit_column(entries[i]);
      // Columns reach 25, 50 and 75, and 75 passes the limit of 60, so three entries share a line.
      // The line layout sets 80 and so ends the line after each entry.
      column += 25;
    } else {
      column = 80;
    }
    display::display_text(joined({colour(3), entries[i]}));
    if (column >= 60) {
      column = 0;
      display::display_line("");
    }
  }
  // The first of these ends a last row of one or two entries; after a full row it leaves a blank
  // line instead.
  display::new_line();
  display::new_line();
}

// Marks the end of the equipment part wherever the text stands in the line. "INVOICE" matches in
// capitals only, and the short "****" that opens the part is no stop line.
bool is_stop_line(const std::string &line) {
  return line.find("------------") != std::string::npos ||
         line.find("INVOICE") != std::string::npos ||
         line.find("************") != std::string::npos;
}

} // namespace

// Returns only when the member was extracted, so callers open the file without a check of their
// own. -O overwrites an existing file without asking; a question would go unseen, as the output is
// sent to NUL, and the same style can be extracted twice when the caller turns it down and picks
// it again.
void extract_from_archive(std::string_view archive, std::string_view member,
                          std::string_view dest_dir) {
  const outside::CommandResult r = outside::run_command(
      joined({"/C PKUNZIP -O ", archive, " ", member, " ", dest_dir, " >NUL"}));
  // The interpreter could not be started, so there is no exit code to judge and the start error
  // becomes the door's own code.
  if (r.start_error != 0) {
    pcboard_files::log_line("Error Extracting a database file - Notify Sysop", true);
    pcboard_files::log_line("Error Code was: " + number_text(r.start_error), false);
    pcboard_files::log_line(file_was(archive, member), false);
    outside::halt_program(r.start_error);
  }
  // The command ran but reported a failure. The log wording differs slightly from the branch above
  // ("SysOp", "was :"), which matters to anyone searching the log for it.
  if (r.exit_code != 0) {
    pcboard_files::log_line("Error Extracting a database file - Notify SysOp", true);
    pcboard_files::log_line("Error Code was : " + number_text(r.exit_code), false);
    pcboard_files::log_line(file_was(archive, member), false);
    outside::halt_program(r.exit_code);
  }
}

// Returns number 0 when the caller quits or the call is lost, otherwise a number from 1 to the
// count of entries. An empty list refuses every number, so only Q or a lost call ends its prompt.
ListChoice select_from_list(ListLayout layout, std::string_view title, std::string_view list_path) {
  std::vector<std::string> entries = read_list(list_path);
  const int count = static_cast<int>(entries.size());
  ListChoice choice;
  do {
    show_list(layout, title, entries);
    display::display_text(joined({"Select a ", colour(6), "number", colour(3), " (Q=Exit): "}));
    read_answer();
    // Keeps the loop going after a refused number: continue jumps to the loop's condition, which
    // asks again while this is 0 and the call is alive.
    choice.number = 0;
    if (call_state::call_lost)
      break; // the call is ending: no error line, no further prompt
    if (input::input_word == "Q") {
      door_state::state.quit = true;
      break;
    }
    const std::int16_t n = util::digits_int(input::input_word.view());
    if (n <= 0 || n > count) {
      display::display_line(joined({colour(2), number_text(n), " is an invalid selection"}));
      input::press_enter();
      continue;
    }
    choice.number = n;
    std::string text = entries[n - 1];
    // For an entry of spaces only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole text is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    choice.text = text;
  } while (choice.number == 0 && !call_state::call_lost && !door_state::state.quit);
  return choice;
}

void choose_manufacturer() {
  DoorState &s = door_state::state;
  const ListChoice c =
      select_from_list(ListLayout::columns, " The list of manufacturer's are:", work_path("A.0"));
  s.manufacturer_no = c.number;
  s.manufacturer = c.text;
}

// Needs manufacturer_no from choose_manufacturer, as the file names are built from it. For
// manufacturer 2, V.2 comes out of VELMORAN.DB and the model list B.2 out of V.2, so the two
// extractions cannot change places.
void choose_model() {
  DoorState &s = door_state::state;
  display::display_line(joined({colour(6), "Retreiving model information for ", colour(3),
                                s.manufacturer.view(), colour(8)}));
  const std::string m = number_text(s.manufacturer_no);
  extract_from_archive(database_name, "V." + m, work_dir_slash());
  // Kept in the door state because choose_style extracts the style list and the style's text from
  // the same archive.
  s.model_archive = work_path("V." + m);
  extract_from_archive(s.model_archive.view(), "B." + m, work_dir_slash());
  const std::string title =
      joined({" The list of ", colour(1), s.manufacturer.view(), colour(7), " models are: "});
  const ListChoice c = select_from_list(ListLayout::columns, title, work_path("B." + m));
  s.model_no = c.number;
  s.model = c.text;
}

// Needs the numbers and the model archive that choose_model left in the door state. For model 2 of
// manufacturer 2 the style list is C2.2.
void choose_style() {
  DoorState &s = door_state::state;
  display::display_line(joined({colour(6), "Retreiving style information for ", colour(1),
                                s.manufacturer.view(), " ", colour(3), s.model.view(), colour(8)}));
  const std::string m = number_text(s.manufacturer_no);
  const std::string d = number_text(s.model_no);
  const std::string style_list = "C" + d + "." + m;
  extract_from_archive(s.model_archive.view(), style_list, work_dir_slash());
  bool accepted = false;
  while (!accepted && !call_state::call_lost && !s.quit) {
    const std::string title =
        joined({colour(7), " For ", colour(1), s.manufacturer.view(), " ", colour(3),
                s.model.view(), colour(7), " we have the following Styles:"});
    const ListChoice c = select_from_list(ListLayout::lines, title, work_path(style_list));
    s.style_no = c.number;
    s.style = c.text;
    // Without a choice style_no is 0, and extracting a member named after it could end the door
    // with a PKUNZIP error.
    if (call_state::call_lost || s.quit)
      break;
    // Model 2, style 1, manufacturer 2 gives M2S1.2. The report step later moves this file from
    // WorkDir into the archive, so the name must stay that of the accepted style.
    s.style_file = "M" + d + "S" + number_text(s.style_no) + "." + m;
    extract_from_archive(s.model_archive.view(), s.style_file.view(), work_dir_slash());
    if (door_config::config.Display == "Y") {
      display::display_text(joined({colour(8), " Do you wish to see the equipment list (Y/N): "}));
      read_answer();
      if (input::input_word == "Y")
        show_equipment_list();
    }
    if (call_state::call_lost)
      break; // no confirmation is asked of a call that has ended
    display::new_line();
    display::display_text(
        joined({colour(7), " Select this Style (", colour(3), "Y", colour(7), "/N): "}));
    read_answer();
    // Enter alone accepts the style; any other answer than Y shows the style list again.
    accepted = input::input_word == "Y" || input::input_word.empty();
    if (!accepted)
      display::new_line();
  }
}

// Reads the text that style_file names, so choose_style must have extracted it first.
void show_equipment_list() {
  display::display_text(colour(7));
  const std::string path = work_path(door_state::state.style_file.view());
  text_file::TextFile f;
  text_file::text_assign(f, path);
  text_file::text_reset_checked(f);
  std::string line;
  bool opened = false;
  // Skips the heading up to and including the line with "****". In a text of "CAMARO Z28", "****"
  // and "V8" only "V8" is shown; without such a line the end of the file is reached here and
  // nothing is shown.
  while (!opened && !text_file::text_eof(f)) {
    text_file::text_read_line_checked(f, line);
    opened = line.find("****") != std::string::npos;
  }
  // Starting at 1, the counter passes 20 after the 20th line, where the first pause comes; from 0
  // it takes 21 lines to the next.
  int counter = 1;
  while (!text_file::text_eof(f) && !call_state::call_lost) {
    text_file::text_read_line_checked(f, line);
    if (is_stop_line(line))
      break;
    display::display_line(joined({colour(7), line, colour(8)}));
    if (++counter > equipment_page) {
      input::press_enter();
      counter = 0;
    }
  }
  text_file::text_close(f);
  display::display_text(colour(8));
}

} // namespace selection
