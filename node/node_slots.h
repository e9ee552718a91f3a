// Which node a caller gets: the first of DOOR_DIR/nodes/1..N whose lock no living
// process holds. The lock stays held by the node's program (and the door it hands it
// to) for the whole call, so a node whose processes were killed frees itself.
#pragma once

#include <string>

namespace node_slots {

struct Taken {
  int node = 0;      // 1..count; 0 when every node is busy or none could be made
  int lock_fd = -1;  // the held lock: keep it open for the call
  std::string wrong; // why no node could be made, when that is the reason
};

Taken take_first_free(const std::string &door_dir, int count);

} // namespace node_slots
