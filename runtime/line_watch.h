// What the door makes of the line's states: a carrier gone for 2 seconds ends the call
// ("Carrier Lost ..."), the off-hook sequence is announced.
#pragma once

namespace line_watch {

struct Local {
  bool checking_carrier = false; // keeps a nested check_carrier from running
  void reset();
  bool operator==(const Local &) const = default;
};
extern Local local;

// Waits 2 s when the carrier is missing; still missing: "Carrier Lost ..." and call_lost.
void check_carrier();
// "Going Off-Hook ..." on the local screen, then the modem sequence on the line.
void going_off_hook();

} // namespace line_watch
