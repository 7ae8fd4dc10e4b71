/*
 * Converts doubles and text to 32-bit integers, settling the range before each narrowing cast.
 */
#include "host/intmath.h"

#include <cmath>

int32_t f2i(double v) {
  // Negated so that NaN fails it too; -2147483648.5 passes, as truncation brings it to INT32_MIN.
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return (int32_t)v;
}

int32_t text_to_int(const char* s) {
  if (!s) return 0;
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) s++;
  bool neg = false;
  if (*s == '+' || *s == '-') neg = (*s++ == '-');
  int64_t v = 0;
  while (*s >= '0' && *s <= '9') {
    v = v * 10 + (*s++ - '0');
    if (v > 2147483648LL) v = 2147483648LL;  // saturate; keep reading the digits
  }
  if (neg) v = -v;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return (int32_t)v;
}
