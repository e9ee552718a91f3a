// One transition table over four character classes drives the split; quotes are dropped, a
// redirection without a file name is an error, and the text kept leaves the redirections out.
#include "shell/command_line.h"

namespace command_line {

namespace {

enum State { gap, word, quoted, redir_gap, redir_name, redir_quoted, state_count };
enum CharClass { blank, quote, angle, other, class_count };
enum Action {
  skip,          // nothing to keep
  add,           // the character belongs to the current word
  begin_word,    // a word starts with this character
  begin_quoted,  // a word starts with a quote
  toggle_quote,  // a quote inside a word or name: nothing to keep
  end_word,      // a blank ends the word
  redirect,      // < or > (maybe >>) starts a redirection
  word_redirect, // a redirection ends the word and starts
  add_name,      // the character belongs to the redirection's file name
  end_name,      // a blank ends the file name
  name_redirect, // a new redirection ends the file name and starts
  fail,          // a redirection where a file name should be
};

struct Step {
  Action action;
  State next;
};

// clang-format off
constexpr Step table[state_count][class_count] = {
    //               blank                  quote                        angle                       other
    /* gap */        {{skip, gap},          {begin_quoted, quoted},      {redirect, redir_gap},      {begin_word, word}},
    /* word */       {{end_word, gap},      {toggle_quote, quoted},      {word_redirect, redir_gap}, {add, word}},
    /* quoted */     {{add, quoted},        {toggle_quote, word},        {add, quoted},              {add, quoted}},
    /* redir_gap */  {{skip, redir_gap},    {toggle_quote, redir_quoted}, {fail, redir_gap},         {add_name, redir_name}},
    /* redir_name */ {{end_name, gap},      {toggle_quote, redir_quoted}, {name_redirect, redir_gap}, {add_name, redir_name}},
    /* redir_q. */   {{add_name, redir_quoted}, {toggle_quote, redir_name}, {add_name, redir_quoted}, {add_name, redir_quoted}},
};
// clang-format on

CharClass class_of(char c) {
  switch (c) {
  case ' ':
  case '\t':
    return blank;
  case '"':
    return quote;
  case '<':
  case '>':
    return angle;
  default:
    return other;
  }
}

bool keeps_text(State s) {
  return s == gap || s == word || s == quoted;
}

} // namespace

Parsed parse(std::string_view line) {
  Parsed p;
  State state = gap;
  std::string current;
  bool first_done = false;
  auto finish_word = [&] {
    p.words.push_back(current);
    current.clear();
    if (!first_done)
      p.first_word_end = p.text.size();
    first_done = true;
  };
  auto start_redirect = [&](std::size_t &i) {
    RedirectKind kind = RedirectKind::input;
    if (line[i] == '>') {
      kind = RedirectKind::output;
      if (i + 1 < line.size() && line[i + 1] == '>') {
        kind = RedirectKind::append;
        ++i;
      }
    }
    p.redirects.push_back({kind, std::string()});
  };

  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    Step step = table[state][class_of(c)];
    bool keep = keeps_text(step.next) && keeps_text(state);
    switch (step.action) {
    case skip:
    case toggle_quote:
      break;
    case add:
    case begin_word:
      current += c;
      break;
    case begin_quoted:
      break;
    case end_word:
      finish_word();
      break;
    case word_redirect:
      finish_word();
      start_redirect(i);
      break;
    case redirect:
      start_redirect(i);
      break;
    case add_name:
      p.redirects.back().name += c;
      break;
    case end_name:
      keep = true; // the blank after a file name still separates words
      break;
    case name_redirect:
      start_redirect(i);
      break;
    case fail:
      p.error = true;
      start_redirect(i);
      break;
    }
    if (keep)
      p.text += c;
    state = step.next;
  }
  if (state == word || state == quoted)
    finish_word();
  if (state == redir_gap)
    p.error = true;
  if (!first_done)
    p.first_word_end = p.text.size();

  std::size_t lead = p.text.find_first_not_of(" \t");
  if (lead == std::string::npos)
    lead = p.text.size();
  p.text.erase(0, lead);
  p.first_word_end -= std::min(lead, p.first_word_end);
  return p;
}

} // namespace command_line
