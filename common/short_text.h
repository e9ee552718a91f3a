// The length-capped text type: a text declared with a maximum of 1-255 characters
// that silently cuts any longer value on assignment or append, as stored texts do.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

template <std::size_t Max> class ShortText {
  static_assert(Max >= 1 && Max <= 255, "texts hold 1 to 255 characters");

public:
  static constexpr std::size_t max_length = Max;

  ShortText() = default;
  ShortText(std::string_view s) { assign(s); }
  ShortText(const char *s) { assign(s ? std::string_view(s) : std::string_view()); }
  ShortText(const std::string &s) { assign(s); }
  template <std::size_t M> ShortText(const ShortText<M> &o) { assign(o.view()); }

  ShortText &operator=(std::string_view s) { return assign(s); }
  ShortText &operator=(const char *s) {
    return assign(s ? std::string_view(s) : std::string_view());
  }
  ShortText &operator=(const std::string &s) { return assign(s); }
  template <std::size_t M> ShortText &operator=(const ShortText<M> &o) { return assign(o.view()); }

  ShortText &assign(std::string_view s) {
    text_.assign(s.substr(0, Max));
    return *this;
  }
  ShortText &operator+=(std::string_view s) {
    if (text_.size() < Max)
      text_.append(s.substr(0, Max - text_.size()));
    return *this;
  }
  ShortText &operator+=(char c) {
    if (text_.size() < Max)
      text_.push_back(c);
    return *this;
  }

  std::size_t size() const { return text_.size(); }
  std::size_t length() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  void clear() { text_.clear(); }
  // Shortens to n characters (never lengthens).
  void truncate(std::size_t n) {
    if (n < text_.size())
      text_.resize(n);
  }
  char operator[](std::size_t i) const { return text_[i]; }
  char &operator[](std::size_t i) { return text_[i]; }
  const std::string &str() const { return text_; }
  std::string_view view() const { return text_; }
  const char *c_str() const { return text_.c_str(); }
  operator std::string_view() const { return text_; }

  friend bool operator==(const ShortText &a, std::string_view b) { return a.view() == b; }
  template <std::size_t M> friend bool operator==(const ShortText &a, const ShortText<M> &b) {
    return a.view() == b.view();
  }
  friend std::string operator+(const ShortText &a, std::string_view b) {
    return std::string(a.view()).append(b);
  }
  friend std::string operator+(std::string_view a, const ShortText &b) {
    return std::string(a).append(b.view());
  }

private:
  std::string text_;
};

// A text that names a file or directory. DOS kept such names in 45 or 64 characters;
// Linux paths are longer, and a path cut short names another file, so paths keep up
// to the longest text.
using PathText = ShortText<255>;
