// The table of line kinds and the codecs it names. A layer's replies and greeting pass
// only the layers beneath it, so telnet's answers are never turned into UTF-8.
#include "platform/port/line_kinds.h"

#include "platform/port/telnet_iac.h"
#include "platform/port/telnet_session.h"
#include "platform/port/utf8_line.h"

namespace line_kinds {

namespace {

// The door's telnet: negotiation answered, the caller's Enter one CR, IAC doubled.
struct TelnetSession final : Codec {
  // Lives as long as the codec, so an option already offered or answered is remembered and the
  // same ask gets no second reply.
  telnet_session::Session session;
  std::string input(std::string_view bytes, std::string &replies) override {
    return telnet_session::input(session, bytes, replies);
  }
  std::string output(std::string_view bytes) override { return telnet_session::output(bytes); }
  std::string greeting() override { return telnet_session::offer(session); }
};

// A transfer program's telnet: commands taken out, IAC doubled, every data byte kept.
struct TelnetFraming final : Codec {
  telnet_iac::Decoder decoder;
  // The replies parameter goes unused: nothing is answered at this layer, so only data comes out
  // of it.
  std::string input(std::string_view bytes, std::string &) override {
    return telnet_iac::decode(decoder, bytes);
  }
  std::string output(std::string_view bytes) override { return telnet_iac::escape(bytes); }
};

struct Utf8 final : Codec {
  // Holds a sequence cut off between two reads: E2 95 in one call and 94 in the next still give
  // the single byte C9.
  utf8_line::Decoder decoder;
  std::string input(std::string_view bytes, std::string &) override {
    return utf8_line::to_cp437(decoder, bytes);
  }
  std::string output(std::string_view bytes) override { return utf8_line::to_utf8(bytes); }
};

template <typename C> std::unique_ptr<Codec> make() {
  return std::make_unique<C>();
}

// Null makers mean no layer, so raw bytes pass unchanged. Row order matters: row() falls back to
// the first entry, and names_text() lists them in this order.
constexpr Row table[] = {
    {Kind::raw, "raw", "fd:", nullptr, nullptr},
    {Kind::telnet, "telnet", "telnet:", make<TelnetSession>, make<TelnetFraming>},
};

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i]))
      return false;
  }
  return true;
}

// Index 0 is the layer nearest the line. Telnet must sit below UTF-8, so that incoming IAC
// commands are gone before the bytes are decoded as text.
Stack stack_of(MakeCodec base, bool utf8) {
  Stack s;
  if (base)
    s.push_back(base());
  if (utf8)
    s.push_back(make<Utf8>());
  return s;
}

} // namespace

std::span<const Row> rows() {
  return table;
}

const Row &row(Kind kind) {
  for (const Row &r : table)
    if (r.kind == kind)
      return r;
  return table[0];
}

const Row *find(std::string_view name) {
  for (const Row &r : table)
    if (same_ignoring_case(name, r.name))
      return &r;
  return nullptr;
}

// With the two rows here, prefixes gives "fd:N or telnet:N"; a third row would put a comma between
// the first two.
std::string names_text(bool prefixes) {
  std::string text;
  const std::size_t n = std::size(table);
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0)
      text += i + 1 == n ? " or " : ", ";
    text += prefixes ? std::string(table[i].prefix) + "N" : std::string(table[i].name);
  }
  return text;
}

Stack door_stack(Kind kind, bool utf8) {
  return stack_of(row(kind).door, utf8);
}

// No UTF-8 layer here, since translating characters would corrupt a file's bytes.
Stack transfer_stack(Kind kind) {
  return stack_of(row(kind).transfer, false);
}

// Runs layers below-1 down to 0, so stack.size() means the whole stack and 0 returns the bytes as
// they are.
std::string encode(Stack &stack, std::string_view bytes, std::size_t below) {
  std::string out(bytes);
  for (std::size_t i = below; i-- > 0;)
    out = stack[i]->output(out);
  return out;
}

std::string decode(Stack &stack, std::string_view bytes, std::string &to_line) {
  std::string in(bytes);
  for (std::size_t i = 0; i < stack.size(); ++i) {
    std::string replies;
    in = stack[i]->input(in, replies);
    // Passing i leaves out the answering layer itself: telnet at index 0 sends FF FC 18 as it
    // stands, its IAC not doubled.
    if (!replies.empty())
      to_line += encode(stack, replies, i);
  }
  return in;
}

std::string greeting(Stack &stack) {
  std::string out;
  for (std::size_t i = 0; i < stack.size(); ++i)
    out += encode(stack, stack[i]->greeting(), i);
  return out;
}

} // namespace line_kinds
