// Each node's lock is taken without waiting, in the order of the node numbers, so two
// callers arriving together never get the same node and the lowest free one is used.
#include "node/node_slots.h"

#include "node/node_folder.h"
#include "platform/dos/held_lock.h"
#include "platform/dos/host_tree.h"

namespace node_slots {

Taken take_first_free(const std::string &door_dir, int count) {
  Taken t;
  std::string why;
  if (!host_tree::make_dir(node_folder::nodes_dir(door_dir), &why)) {
    t.wrong = node_folder::nodes_dir(door_dir) + " cannot be made a folder: " + why;
    return t;
  }
  for (int n = 1; n <= count; ++n) {
    const std::string dir = node_folder::path_of(door_dir, n);
    if (!host_tree::make_dir(dir, &why)) {
      t.wrong = dir + " cannot be made a folder: " + why;
      continue;
    }
    int fd = -1;
    switch (held_lock::try_hold(dir + "/" + node_folder::lock_name, fd)) {
    case held_lock::Taken::held:
      t.node = n;
      t.lock_fd = fd;
      t.wrong.clear();
      return t;
    case held_lock::Taken::busy:
      break;
    case held_lock::Taken::failed:
      t.wrong = "cannot lock " + dir + "/" + node_folder::lock_name;
      break;
    }
  }
  return t;
}

} // namespace node_slots
