// The text that names a COM port's line: a table of the forms (a word, or a prefix and
// what follows it) with one descriptor form for each line kind, the descriptor number
// read as strictly as velmcmd reads its own.
#include "platform/port/line_name.h"

#include <charconv>
#include <vector>

namespace line_name {

namespace {

enum class Rest { nothing, number, path };

struct Entry {
  std::string_view prefix;
  Rest rest;
  Form form;
  bool keep_prefix; // the prefix is part of what follows (the path's leading slash)
  line_kinds::Kind kind = line_kinds::Kind::raw;
};

// The words and the device path, then each line kind's descriptor form.
const std::vector<Entry> &forms() {
  static const std::vector<Entry> all = [] {
    std::vector<Entry> f = {{"stdio", Rest::nothing, Form::stdio, false},
                            {"/", Rest::path, Form::device, true}};
    for (const line_kinds::Row &r : line_kinds::rows())
      f.push_back({r.prefix, Rest::number, Form::descriptor, false, r.kind});
    return f;
  }();
  return all;
}

std::string known() {
  return "a device path such as /dev/ttyS0, stdio, " + line_kinds::names_text(true) +
         " (N an open descriptor)";
}

bool digits(std::string_view t) {
  if (t.empty())
    return false;
  for (char c : t)
    if (c < '0' || c > '9')
      return false;
  return true;
}

Parsed refuse(std::string_view text, std::string_view why) {
  Parsed p;
  p.error = "\"" + std::string(text) + "\" " + std::string(why) + "; the line is " + known();
  return p;
}

} // namespace

Parsed parse(std::string_view text) {
  for (const Entry &e : forms()) {
    if (text.substr(0, e.prefix.size()) != e.prefix)
      continue;
    std::string_view rest = e.keep_prefix ? text : text.substr(e.prefix.size());
    Parsed p;
    p.form = e.form;
    p.kind = e.kind;
    switch (e.rest) {
    case Rest::nothing:
      if (!rest.empty())
        return refuse(text, "is not a line name");
      break;
    case Rest::number:
      if (!digits(rest) ||
          std::from_chars(rest.data(), rest.data() + rest.size(), p.fd).ec != std::errc())
        return refuse(text, "does not end in a descriptor number");
      break;
    case Rest::path:
      p.path = std::string(rest);
      break;
    }
    return p;
  }
  return refuse(text, text.empty() ? "is empty" : "is not a line name");
}

std::string default_for(int com_port) {
  return "/dev/ttyS" + std::to_string(com_port - 1);
}

} // namespace line_name
