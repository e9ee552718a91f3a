// An item masked '0' is shown dim and a pull-down never stops on it; a hot letter picks the
// last item that starts with it. Left or Right in a pull-down under an active bar closes it
// and leaves the direction for the bar, which opens its neighbour.
#include "editor/wintk/menus.h"

#include "editor/wintk/console.h"
#include "editor/wintk/windows.h"
#include "platform/screen/keys.h"

#include <string_view>

namespace wintk {

// These three flags outlive each call and carry the hand-over: the pull-down reads bar_active
// before it lets Left or Right out, and bar_menu reads the other two on entry. A caller that
// alternates the two menus must leave them alone in between.
bool bar_active = false;
bool reopen_flag = false;
std::int16_t return_direction = 0;

namespace {

constexpr std::uint8_t key_return = 13, key_esc = 27;

bool enabled(const MenuRecord &m, int item) {
  // An item beyond the end of the mask counts as enabled, so a short or empty mask disables
  // nothing: with "101" item 2 is off and item 4 is on.
  return !(item >= 1 && static_cast<std::size_t>(item) <= m.enable_mask.size() &&
           m.enable_mask.view()[static_cast<std::size_t>(item) - 1] == '0');
}

// Strictly "1": the test for ending a bar at once or on Down.
bool marked_one(const MenuRecord &m, int item) {
  // Unlike enabled, an item beyond the mask fails here: with mask "1", item 2 is enabled but not
  // marked.
  return item >= 1 && static_cast<std::size_t>(item) <= m.enable_mask.size() &&
         m.enable_mask.view()[static_cast<std::size_t>(item) - 1] == '1';
}

int wrap(const MenuRecord &m, int item) {
  // Good for a single step past either end: of 3 items, 4 becomes 1 and 0 becomes 3.
  if (item > m.count)
    return 1;
  if (item < 1)
    return m.count;
  return item;
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool first_letter_is(const MenuRecord &m, int item, std::uint8_t key) {
  // The item must lie in 1..count; nothing here checks it.
  const std::string_view label = m.items[item - 1].view();
  return !label.empty() && upper(label[0]) == upper(static_cast<char>(key));
}

// The item a hot letter picks: the last whose label starts with the key (among the
// enabled ones when asked), or 0 for none.
int hot_letter_item(const MenuRecord &m, std::uint8_t key, bool enabled_only) {
  // The loop runs to the end so that a later match replaces an earlier one: "Save" then "Search"
  // gives 2 for s.
  int picked = 0;
  for (int i = 1; i <= m.count; ++i)
    if ((!enabled_only || enabled(m, i)) && first_letter_is(m, i, key))
      picked = i;
  return picked;
}

std::uint8_t attr(std::uint16_t a) {
  return static_cast<std::uint8_t>(a & 0xFF);
}

// ---- The bar ----

int bar_row(const MenuRecord &m) {
  return top_window().row + m.row_or_style;
}

int bar_column(const MenuRecord &m, int item) {
  // With the window at column 1, a gap of 2 and "File" as first label, item 1 starts at 3 and item
  // 2 at 3 + 4 + 2 = 9.
  int column = top_window().column + m.gap_or_dim_attr;
  for (int i = 1; i < item; ++i)
    column += static_cast<int>(m.items[i - 1].size()) + m.gap_or_dim_attr;
  return column;
}

void bar_plain(const MenuRecord &m, int item) {
  const int row = bar_row(m), column = bar_column(m, item);
  // The text goes first, since it sets the attribute of every cell it writes and would wipe out
  // the hot letter's colour.
  write_at(row, column, m.items[item - 1].view(), top_window().text_attr);
  if (m.hot_letters && !m.items[item - 1].empty())
    recolour_at(row, column, 1, attr(m.hot_attr));
}

// Changes colours only, so bar_plain must have written the label before; bar_plain also undoes it.
void bar_highlight(const MenuRecord &m, int item) {
  recolour_at(bar_row(m), bar_column(m, item), static_cast<int>(m.items[item - 1].size()),
              attr(m.bar_attr));
}

// ---- The pull-down ----

void pull_plain(const MenuRecord &m, int item) {
  const Window &w = top_window();
  const std::string_view label = m.items[item - 1].view();
  const int row = w.row + item,
            column = w.column + w.width / 2 - static_cast<int>(label.size()) / 2;
  // The whole row between the frame columns is reset first, because a highlight of style 1 reaches
  // beyond the label that the next write covers.
  recolour_at(row, w.column + 1, w.width - 2, w.text_attr);
  write_at(row, column, label, w.text_attr);
  if (m.hot_letters && !label.empty())
    recolour_at(row, column, 1, attr(m.hot_attr));
  // Last, so that the dim colour also covers the hot letter.
  if (!enabled(m, item))
    recolour_at(row, w.column + 1, w.width - 2, attr(m.gap_or_dim_attr));
}

void pull_highlight(const MenuRecord &m, int item) {
  const Window &w = top_window();
  if (m.row_or_style == 1)
    recolour_at(w.row + item, w.column + 1, w.width - 2, attr(m.bar_attr));
  else {
    const std::string_view label = m.items[item - 1].view();
    // The same centring as in pull_plain, so the two must change together: column 10, width 12 and
    // a label of 3 give 10 + 6 - 1 = 15.
    recolour_at(w.row + item, w.column + w.width / 2 - static_cast<int>(label.size()) / 2,
                static_cast<int>(label.size()), attr(m.bar_attr));
  }
}

// The next enabled item in the direction, wrapping; the item itself when none is.
int step_enabled(const MenuRecord &m, int item, int direction) {
  // At most count steps, the last of which comes back to the start, so a mask of all zeros cannot
  // loop forever. With "101", Down from 1 passes 2 and gives 3.
  int i = item;
  for (int n = 0; n < m.count; ++n) {
    i = wrap(m, i + direction);
    if (enabled(m, i))
      return i;
  }
  return item;
}

} // namespace

void reset_menus() {
  bar_active = false;
  reopen_flag = false;
  return_direction = 0;
}

void bar_menu(MenuRecord &m) {
  bar_active = true;
  for (int i = 1; i <= m.count; ++i)
    bar_plain(m, i);
  // Settled before the step below, which needs a real item to start from.
  if (m.choice == 0)
    m.choice = m.last_choice != 0 ? m.last_choice : 1;
  // After a pull-down left with Right on the last of 3 items, 3 + 1 wraps to 1; if it ended with
  // Return the direction is 0 and the same item stays.
  if (reopen_flag)
    m.choice = static_cast<std::int16_t>(wrap(m, m.choice + return_direction));
  return_direction = 0;
  for (;;) {
    bar_highlight(m, m.choice);
    // Tested on every pass: while the flag is set, moving onto an item marked '1' also returns
    // without waiting for Down or Return.
    if (reopen_flag && marked_one(m, m.choice))
      return;
    const std::uint8_t key = wintk_console::read_key();
    if (key == 0) {
      // The second byte is read even for keys the menu ignores; left waiting, it would be taken
      // for a letter on the next pass.
      const std::uint8_t scan = wintk_console::read_key();
      int to = 0;
      switch (scan) {
      case keys::scan::left:
        to = wrap(m, m.choice - 1);
        break;
      case keys::scan::right:
        to = wrap(m, m.choice + 1);
        break;
      case keys::scan::home:
        to = 1;
        break;
      case keys::scan::end:
        to = m.count;
        break;
      case keys::scan::down:
        if (marked_one(m, m.choice))
          return;
        break;
      default:
        break;
      }
      if (to != 0) {
        // Takes the highlight off the old item while choice still names it; the top of the loop
        // highlights the new one.
        bar_plain(m, m.choice);
        m.choice = static_cast<std::int16_t>(to);
      }
      continue;
    }
    // Disabled items count too on the bar, unlike in the pull-down.
    if (const int i = m.hot_letters ? hot_letter_item(m, key, false) : 0) {
      bar_plain(m, m.choice);
      m.choice = static_cast<std::int16_t>(i);
      bar_highlight(m, i);
      return;
    }
    if (key == key_return)
      return;
    if (key == key_esc) {
      m.choice = 0;
      bar_active = false;
      return;
    }
  }
}

void pull_down_menu(MenuRecord &m) {
  reopen_flag = true;
  for (int i = 1; i <= m.count; ++i)
    pull_plain(m, i);
  // Only a fresh start is moved off a disabled item; a choice the caller set is kept as it is.
  if (m.choice == 0) {
    m.choice = m.last_choice != 0 ? m.last_choice : 1;
    if (!enabled(m, m.choice))
      m.choice = static_cast<std::int16_t>(step_enabled(m, m.choice, +1));
  }
  for (;;) {
    pull_highlight(m, m.choice);
    const std::uint8_t key = wintk_console::read_key();
    if (key == 0) {
      const std::uint8_t scan = wintk_console::read_key();
      switch (scan) {
      case keys::scan::up:
      case keys::scan::down:
      case keys::scan::home:
      case keys::scan::end: {
        pull_plain(m, m.choice);
        int to = m.choice;
        if (scan == keys::scan::up)
          to = step_enabled(m, m.choice, -1);
        else if (scan == keys::scan::down)
          to = step_enabled(m, m.choice, +1);
        else if (scan == keys::scan::home)
          to = enabled(m, 1) ? 1 : step_enabled(m, 1, +1);
        else
          to = enabled(m, m.count) ? m.count : step_enabled(m, m.count, -1);
        m.choice = static_cast<std::int16_t>(to);
        break;
      }
      case keys::scan::left:
      case keys::scan::right:
        if (bar_active) {
          return_direction = scan == keys::scan::left ? -1 : 1;
          // Remembered so that this menu starts here when it is next opened, as the choice of 0
          // tells the caller that nothing was picked.
          m.last_choice = m.choice;
          m.choice = 0;
          return;
        }
        break;
      default:
        break;
      }
      continue;
    }
    // A letter that matches only disabled items gives 0 and is ignored.
    if (const int i = m.hot_letters ? hot_letter_item(m, key, true) : 0) {
      pull_plain(m, m.choice);
      m.choice = m.last_choice = static_cast<std::int16_t>(i);
      pull_highlight(m, i);
      return;
    }
    if (key == key_return)
      return;
    if (key == key_esc) {
      m.choice = 0;
      // Without this the next bar_menu could return at once and open the menu just left.
      reopen_flag = false;
      return;
    }
  }
}

} // namespace wintk
