// The sysop's two status rows at the bottom of the local screen: making room for
// them at start-up, drawing them in one of four kinds, and removing them.
#pragma once

namespace status_line {

enum Kind { normal = 0, help = 1, conferences = 2, caller_details = 3 };

// Start-up: makes room for the rows, protects them and draws kind 0.
void init_status_line();
void draw_status_line(int kind);
// Blanks rows 24-25 and gives the whole screen back.
void remove_status_line();

} // namespace status_line
