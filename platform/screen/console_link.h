// The door's console socket: a Unix socket per node that one sysop's console at a time
// attaches to, to watch the door's screen and type local keys; the server side.
#pragma once

#include "platform/screen/keys.h"
#include "platform/screen/screen_model.h"

#include <string>
#include <string_view>
#include <sys/types.h>

namespace console_link {

// The key that detaches a console. The console keeps it: the door never sees it.
constexpr std::uint8_t detach_key = 0x1D; // Ctrl-]

// The socket of a node: dir + "/velmoran-<node>.sock". The node name is trimmed of
// blanks; empty when it is empty or holds anything but letters, digits, '-' and '_'.
std::string socket_path(std::string_view dir, std::string_view node);
// Where the sockets are: $VELMORAN_CONSOLE_DIR when set, else the given directory.
std::string socket_dir(std::string_view fallback);

// True while a console is attached: the one test the door's drawing makes.
extern bool attached;

// Opens the socket at path, owner-only (0600), listening. A socket of ours left by a
// door that died is replaced; anything else at the path (another door's live socket, a
// file that is not a socket, one of another user) is left alone and the door runs
// without a console. False, with the reason in last_error(), when none is offered.
bool serve(const std::string &path);
const std::string &last_error();
// Closes the link and the socket and removes the socket file: only in the process that
// made it, and only while the path still names the socket it made. Safe to call again.
void stop();

// A connection to take as the console (what accept gives, or a test's socketpair): its
// peer must be the door's own user or root. A console already attached is told that it
// was taken over and is closed. The new one gets the whole screen at once.
bool take_connection(int fd);
// Whether a console's user may attach to a door run by the door's user.
bool peer_allowed(uid_t peer, uid_t door);

// Sends what changed on the screen since the console last got it (and the bells rung
// since). A console that reads too slowly gets no frame while its last one is still
// unsent; the next frame then carries every change since.
void show(const screen_model::Screen &now);

// The console's keys wait in a queue as small as a PC's keyboard buffer (15 keys); what
// a console types while it is full is dropped, so a flood of keys costs the door neither
// memory nor the caller's turn.
constexpr std::size_t key_queue_keys = 15;

// Takes a waiting connection, the attached console's keys and sends what is still
// unsent; never waits. True with the next key the console typed.
bool next_key(keys::PcKey &key);
// A descriptor that turns readable when the console link has something to do or when
// `also` (another key source's descriptor, or -1) is readable: a wait can poll it in
// place of both.
int wake_fd(int also);

} // namespace console_link
