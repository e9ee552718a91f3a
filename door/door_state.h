// The door application's state, one instance for the program's life: the caller's
// account, the quit flag, the choices of the current pass and the report names.
#pragma once

#include "common/accounts.h"
#include "common/short_text.h"

#include <cstdint>

struct DoorState {
  accounts::UserAccount account;   // as found, added or last written
  std::int16_t account_record = 0; // 1-based record number of account; 0: no record
  bool access_granted = false;
  bool quit = false; // the caller's "Q", or the quota used up: ends the passes
  ShortText<255> manufacturer, model, style;
  std::int16_t manufacturer_no = 0, model_no = 0, style_no = 0;
  PathText model_archive; // the manufacturer's archive in the working directory
  PathText style_file;    // the chosen style's file in the working directory
  ShortText<12> report_zip_name;
  PathText report_zip_path;
};

namespace door_state {

// The one instance, shared by the main flow, the selection and the report.
inline DoorState state;

} // namespace door_state
