// 32-bit script arithmetic with defined wrap: no signed overflow anywhere in the engine.
#pragma once
#include <cstdint>
#include <climits>

inline int32_t i32_add(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
inline int32_t i32_sub(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }
inline int32_t i32_mul(int32_t a, int32_t b) { return (int32_t)((uint32_t)a * (uint32_t)b); }
inline int32_t i32_neg(int32_t a) { return (int32_t)(0u - (uint32_t)a); }
// Shift counts are taken mod 32, as the x86 shift instructions do.
inline int32_t i32_shl(int32_t a, int32_t n) { return (int32_t)((uint32_t)a << ((uint32_t)n & 31)); }
inline int32_t i32_shr(int32_t a, int32_t n) { return a >> ((uint32_t)n & 31); }
// Division by zero is the caller's rule; these only define INT_MIN / -1 = INT_MIN, % = 0.
inline int32_t i32_div(int32_t a, int32_t b) { return (b == -1) ? i32_neg(a) : a / b; }
inline int32_t i32_mod(int32_t a, int32_t b) { return (b == -1) ? 0 : a % b; }

// Float to int truncating toward zero; NaN and out-of-range values give INT_MIN (as the x86
// conversion instruction does).
int32_t f2i(double v);

// The Windows runtime's atoi: leading blanks, an optional sign, decimal digits; saturates at
// INT_MIN / INT_MAX; no digits gives 0.
int32_t text_to_int(const char* s);
