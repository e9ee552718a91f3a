// What the door makes of the line's states: a carrier gone for 2 seconds ends the call
// ("Carrier Lost ..."), a cancel stops the display, the off-hook sequence is announced.
#pragma once

namespace line_watch {

// Waits 2 s when the carrier is missing; still missing: "Carrier Lost ..." and call_lost.
void check_carrier();
// Ctrl-K: throws away queued output, line_count 2000, type_ahead one CR.
void cancel_output();
// Applies a cancel the caller asked for on the line (the direct driver's Ctrl-K).
void apply_line_cancel();
// "Going Off-Hook ..." on the local screen, then the modem sequence on the line.
void going_off_hook();

} // namespace line_watch
