// Exponent byte 0 is zero; a reading is truncated towards zero and clamped to 32 bits. Writing
// rounds to the mantissa, gives zero for values too small or not finite and caps huge ones.
#include "common/mbf.h"

#include <cmath>

namespace util {

// 0.1mmm... x 2^(exponent - 128), the hidden leading bit included.
double mbf_double_value(const unsigned char (&mbf)[8]) {
  if (mbf[7] == 0)
    return 0.0;
  std::uint64_t mantissa = std::uint64_t(mbf[6] & 0x7F);
  for (int i = 5; i >= 2; --i)
    mantissa = (mantissa << 8) | mbf[i];
  double fraction = 0.5 + double(mantissa) / double(std::uint64_t(1) << 40);
  double v = std::ldexp(fraction, int(mbf[7]) - 128);
  return (mbf[6] & 0x80) ? -v : v;
}

std::int32_t mbf_double_to_real(const unsigned char (&mbf)[8]) {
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
  if (e <= 0)
    return;
  if (e > 255) {
    e = 255;
    bits = ~std::uint64_t(0) >> 8;
  }
  for (int i = 0; i < 7; ++i)
    mbf[i] = static_cast<unsigned char>(bits >> (8 * i));
  mbf[6] = static_cast<unsigned char>((mbf[6] & 0x7F) | (value < 0 ? 0x80 : 0));
  mbf[7] = static_cast<unsigned char>(e);
}

} // namespace util
