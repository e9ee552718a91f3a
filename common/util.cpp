// Support utilities: paths, texts, the door's number reading, number and date/time
// texts, delays and time slices, environment switches, MBF doubles and bit maps.
#include "common/util.h"

#include "platform/clock/clock.h"
#include "platform/dos/host_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace util {

// Starts at 3, which the first give_time_slice turns into 2; another value set before then is
// kept.
int multitasker = 3;

namespace {

// Called by give_time_slice ahead of the clock wait; null means no hook. A hook that itself calls
// give_time_slice or delay_ms is entered again.
void (*before_wait)() = nullptr;

constexpr std::size_t path_max = PathText::max_length; // host paths are longer than DOS's 45

std::string cut(std::string s, std::size_t n) {
  // Without this test resize would pad a shorter text with NUL characters.
  if (s.size() > n)
    s.resize(n);
  return s;
}

// Milliseconds since midnight in steps of 10: at most 86,399,990, which fits 32 bits, then back to
// 0.
std::int32_t now_ms() {
  pc_clock::TimeOfDay t = pc_clock::clock().time_of_day();
  return ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.hundredths * 10;
}

} // namespace

std::string join_path(std::string_view dir, std::string_view name) {
  std::string r(dir.substr(0, path_max));
  // Either slash counts as a separator already there; an empty dir gets a backslash too, so "" and
  // "A" give "\A".
  if (r.empty() || (r.back() != '\\' && r.back() != '/'))
    r += '\\';
  r += name;
  return cut(std::move(r), path_max);
}

std::string concat_name(std::string_view dir, std::string_view base, std::string_view ext) {
  std::string r(dir.substr(0, path_max));
  r += base.substr(0, path_max);
  r += ext.substr(0, path_max);
  return cut(std::move(r), path_max);
}

void upper_case(std::string &text) {
  for (char &c : text)
    if (c >= 'a' && c <= 'z')
      c = char(c - 'a' + 'A');
}

std::string upper_cased(std::string_view text) {
  std::string s(text);
  upper_case(s);
  return s;
}

std::string trim_right(std::string_view text) {
  // Without the cast, bytes above 127 would be negative where char is signed and would be trimmed
  // like blanks.
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32)
    text.remove_suffix(1);
  return std::string(text);
}

// Skips non-digits instead of stopping at them, so "1,234" and "-12 34" both give 1234. The
// unsigned sum lets a long run of digits wrap modulo 2^32 without undefined behaviour.
std::int32_t digits_value(std::string_view text) {
  std::uint32_t v = 0;
  for (char c : text.substr(0, 128))
    if (c >= '0' && c <= '9')
      v = v * 10 + std::uint32_t(c - '0');
  return std::int32_t(v);
}

// Keeps the low 16 bits as a signed number: "70000" gives 4464, "40000" gives -25536.
std::int16_t digits_int(std::string_view text) {
  return std::int16_t(std::uint16_t(std::uint32_t(digits_value(text)) & 0xFFFF));
}

std::string int_text(int n) {
  return std::to_string(n);
}
std::string long_text(std::int32_t n) {
  return std::to_string(n);
}

std::string hex_word(std::uint16_t n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", unsigned(n));
  return buf;
}

std::string two_digits(int n) {
  // Drops hundreds and sign: for the year 2024 date_text passes 124 and gets "24".
  int d = int(std::abs(n % 100));
  return std::string{char('0' + d / 10), char('0' + d % 10)};
}

std::string date_text() {
  pc_clock::Date d = pc_clock::clock().today();
  return two_digits(d.month) + "-" + two_digits(d.day) + "-" + two_digits(d.year - 1900);
}

std::string date_yymmdd() {
  pc_clock::Date d = pc_clock::clock().today();
  return two_digits(d.year - 1900) + two_digits(d.month) + two_digits(d.day);
}

std::string time_text() {
  pc_clock::TimeOfDay t = pc_clock::clock().time_of_day();
  return two_digits(t.hour) + ":" + two_digits(t.minute);
}

int minute_of_day() {
  pc_clock::TimeOfDay t = pc_clock::clock().time_of_day();
  return t.hour * 60 + t.minute;
}

std::int32_t second_of_day() {
  pc_clock::TimeOfDay t = pc_clock::clock().time_of_day();
  return (std::int32_t(t.hour) * 60 + t.minute) * 60 + t.second;
}

std::int32_t ms_of_day() {
  return now_ms();
}

void delay_ms(int ms) {
  std::int32_t start = now_ms();
  std::int32_t end = start + ms;
  for (;;) {
    give_time_slice();
    std::int32_t now = now_ms();
    // The clock restarts at midnight, so a reading below start ends the delay early; otherwise end
    // might never be passed.
    if (now > end || now < start)
      return;
  }
}

void set_before_wait(void (*fn)()) {
  before_wait = fn;
}

void give_time_slice() {
  if (multitasker == 3)
    multitasker = 2; // no DESQview or DoubleDOS on this host
  if (before_wait)
    before_wait();
  pc_clock::clock().wait(10, nullptr, 0);
}

bool env_is_on(const char *name) {
  std::string v = host_file::environment(name).substr(0, 20);
  upper_case(v);
  return v == "ON";
}

// 0.1mmm... x 2^(exponent - 128), the hidden leading bit included.
double mbf_double_value(const unsigned char (&mbf)[8]) {
  if (mbf[7] == 0)
    return 0.0;
  // Bit 7 of byte 6 is the sign, so it is masked off here. For -3 the bytes 6 and 7 are 0xC0 and
  // 130: the fraction is 0.5 + 0.25, times 2^2 gives 3, then negated.
  std::uint64_t mantissa = std::uint64_t(mbf[6] & 0x7F);
  for (int i = 5; i >= 2; --i)
    mantissa = (mantissa << 8) | mbf[i];
  double fraction = 0.5 + double(mantissa) / double(std::uint64_t(1) << 40);
  double v = std::ldexp(fraction, int(mbf[7]) - 128);
  return (mbf[6] & 0x80) ? -v : v;
}

std::int32_t mbf_double_to_real(const unsigned char (&mbf)[8]) {
  // Drops the fraction toward zero (-2.9 gives -2); the limits come before the cast because
  // casting an out-of-range double is undefined.
  double v = std::trunc(mbf_double_value(mbf));
  if (v >= 2147483647.0)
    return 2147483647;
  if (v <= -2147483648.0)
    return -2147483647 - 1;
  return std::int32_t(v);
}

void real_to_mbf_double(double value, unsigned char (&mbf)[8]) {
  for (unsigned char &b : mbf)
    b = 0;
  if (value == 0.0 || !std::isfinite(value))
    return;
  int exponent = 0;
  double fraction = std::frexp(std::fabs(value), &exponent); // 0.5 <= fraction < 1
  std::uint64_t bits = std::uint64_t(std::ldexp(fraction, 56) + 0.5);
  if (bits >> 56) { // rounding carried into the next power of two
    bits >>= 1;
    ++exponent;
  }
  int e = exponent + 128;
  // Too small for the format: the bytes stay zero, which mbf_double_value reads as 0.
  if (e <= 0)
    return;
  // Too large: takes the greatest magnitude the format holds, with the sign still applied below.
  if (e > 255) {
    e = 255;
    bits = ~std::uint64_t(0) >> 8;
  }
  for (int i = 0; i < 7; ++i)
    mbf[i] = static_cast<unsigned char>(bits >> (8 * i));
  // The top mantissa bit is 1 for every stored value, so its place can carry the sign; the reader
  // adds it back as 0.5.
  mbf[6] = static_cast<unsigned char>((mbf[6] & 0x7F) | (value < 0 ? 0x80 : 0));
  mbf[7] = static_cast<unsigned char>(e);
}

bool bit_test(const unsigned char (&map)[5], int k) {
  if (k < 0 || k >= 40)
    return false;
  return (map[k / 8] >> (k % 8)) & 1;
}

void bit_set(unsigned char (&map)[5], int k) {
  if (k < 0 || k >= 40)
    return;
  // Lowest bit first: k = 10 is bit 2 of byte 1.
  map[k / 8] = static_cast<unsigned char>(map[k / 8] | (1 << (k % 8)));
}

void replace_all(std::string &line, std::string_view pattern, std::string_view replacement) {
  pattern = pattern.substr(0, 65);
  replacement = replacement.substr(0, 65);
  // An empty pattern is found at position 0 each time, so the loop would insert the replacement
  // ten times.
  if (pattern.empty())
    return;
  for (int round = 0; round < 10; ++round) {
    auto at = line.find(pattern);
    if (at == std::string::npos)
      return;
    line.replace(at, pattern.size(), replacement);
    // Cut inside the loop, so the next round searches the shortened line and a match pushed past
    // 255 is gone.
    if (line.size() > 255)
      line.resize(255);
  }
}

} // namespace util
