/*
 * Advances one shared state per call; seed 1 gives 41 first.
 */
#include "host/rng.h"

static uint32_t rng_state_ = 1;

void rng_seed(uint32_t seed) { rng_state_ = seed; }

int rng_next() {
  rng_state_ = rng_state_ * 214013u + 2531011u;
  return (int)((rng_state_ >> 16) & 0x7FFF);
}

uint32_t rng_state() { return rng_state_; }
