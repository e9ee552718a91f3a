// A parent that stays while its one child runs: the stop signals it gets (terminate,
// hang-up, interrupt) are passed on to the child instead of ending the parent, so the
// parent lives to clean up after it; a broken pipe is ignored.
#pragma once

namespace child_signals {

// From now on the stop signals are caught: remembered while there is no child yet, and
// passed on to the child once forward_to named it. Waits they interrupt are not restarted.
void catch_stop_signals();

// True once a stop signal has arrived.
bool stop_requested();

// Names the child: a stop signal that came before is sent to it now, later ones as they come.
void forward_to(int pid);

} // namespace child_signals
