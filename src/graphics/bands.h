// The band pool: worker threads for pixel work split into bands of rows. The workers are
// started when a call first needs them and kept for the process; they run at normal priority.
// Each band must write only its own rows and read only what was written before the call.
#pragma once

using BandFn = void (*)(int band, void* ctx);

// Runs fn(band, ctx) for every band 0..n-1 and returns when all have finished; n below 2
// runs on the calling thread. Main thread only.
void band_pool_run(int n, BandFn fn, void* ctx);
// The number of worker threads started so far (tests).
int band_pool_workers();
