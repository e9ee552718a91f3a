// The kinds of caller's line, in one table: each kind the codec stack its bytes pass
// through (UTF-8 over telnet over a descriptor) and the names it goes by.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace line_kinds {

// One layer of a line's stack. input turns what the layer below brought into what the
// layer above gets; answers owed to the far end go onto replies, which then pass only
// the layers below. output turns what the layer above sends into what goes below.
// greeting is what the layer says first when the line opens.
struct Codec {
  virtual ~Codec() = default;
  virtual std::string input(std::string_view bytes, std::string &replies) = 0;
  virtual std::string output(std::string_view bytes) = 0;
  virtual std::string greeting() { return {}; }
};

// What a line carries beneath the character set (VELMORAN_LINE_KIND).
enum class Kind { raw, telnet };

using MakeCodec = std::unique_ptr<Codec> (*)();

struct Row {
  Kind kind;
  const char *name;        // as VELMORAN_LINE_KIND spells it
  std::string_view prefix; // the line name of an inherited descriptor: prefix, then N
  MakeCodec door;          // the door's own layer (negotiation included); null: none
  MakeCodec transfer;      // a transfer program's bytes on the line; null: none
};

std::span<const Row> rows();
const Row &row(Kind kind);
// The row a VELMORAN_LINE_KIND text names, in any case; null for none.
const Row *find(std::string_view name);
// The rows' names or prefixes joined for a message: "raw or telnet", "fd:N or telnet:N".
std::string names_text(bool prefixes);

// A stack, the layer next to the descriptor first.
using Stack = std::vector<std::unique_ptr<Codec>>;

// The door's stack for a kind: the kind's layer, and UTF-8 over it for a caller whose
// terminal speaks it (code page 437 out as UTF-8, typed UTF-8 in as code page 437).
Stack door_stack(Kind kind, bool utf8);
// A transfer program's stack for a kind: binary through, only the kind's framing.
Stack transfer_stack(Kind kind);

// What the door's bytes become on the line: through every layer, the top one first.
// Layers below `below` only when given (a layer's own replies and greeting).
std::string encode(Stack &stack, std::string_view bytes, std::size_t below);
inline std::string encode(Stack &stack, std::string_view bytes) {
  return encode(stack, bytes, stack.size());
}
// What the line's bytes become for the door: through every layer, the bottom one
// first; each layer's replies are encoded for the layers beneath it onto to_line.
std::string decode(Stack &stack, std::string_view bytes, std::string &to_line);
// What the stack says first, ready for the line.
std::string greeting(Stack &stack);

} // namespace line_kinds
