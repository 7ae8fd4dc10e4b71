// The engine's one random generator: state = state * 214013 + 2531011 (mod 2^32), result =
// bits 16..30 of the new state (0..32767). The mahjong deal depends on the exact sequence.
#pragma once
#include <cstdint>

void rng_seed(uint32_t seed);
int rng_next();
uint32_t rng_state();
