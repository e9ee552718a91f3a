// Vehicle selection: extracting list and style files from the vehicle database,
// the numbered list prompt, the three choices of a pass and the equipment list.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/short_text.h"

namespace selection {

// How select_from_list lays its entries out: three columns of 23 characters
// (manufacturer and model lists) or one entry per screen line (style lists).
enum class ListLayout { columns, lines };

// What select_from_list gives back: the chosen number (0 when the caller typed
// "Q" or the call was lost) and the chosen entry without its trailing spaces.
struct ListChoice {
  int16_t number = 0;
  ShortText<80> text;
};

// Runs PKUNZIP through the command interpreter to take `member` out of
// `archive` into `dest_dir`. Returns only on success; a failed start or a
// non-zero exit code is logged and ends the program through halt_program.
void extract_from_archive(std::string_view archive, std::string_view member,
                          std::string_view dest_dir);

// The three choices of a selection pass; each reads and writes the door state.
void choose_manufacturer();
void choose_model();
void choose_style();

// Shows the list file at `list_path` under `title` and reads the caller's
// choice until it is valid, the caller types "Q" (sets quit) or the call is lost.
ListChoice select_from_list(ListLayout layout, std::string_view title, std::string_view list_path);

// Shows the standard-equipment section of the chosen style's file.
void show_equipment_list();

} // namespace selection
