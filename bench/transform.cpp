// The transforming copies: the banded bilinear copy of 1280 x 720 onto 1920 x 1080 with 1 and
// 8 bands, beside the reference library's bilinear scaler on one thread over the same BGRA
// pages; a 30-degree turn of 512 x 512 into 800 x 800 beside a memcpy of the destination.
#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include "graphics/page.h"
#include "graphics/transform.h"
#include "support/bench_memcpy.h"

namespace {

// Times page copies from sources filled with pseudo-random bytes, so that no flat area makes the
// pixels special. Each benchmark makes its pages and fills the source before timing, and the two
// scalers get the same seed and so the same picture. The generator's state must not start at 0,
// since xorshift would then stay there.
void noise(TPage* p, uint32_t seed) {
  uint32_t h = seed * 2654435761u + 1;
  for (int i = 0; i < p->stride * p->height; i++) {
    h ^= h << 13, h ^= h >> 17, h ^= h << 5;
    p->bits[i] = (uint8_t)h;
  }
}

void BM_ScaledCopy720To1080(benchmark::State& st) {
  const int bands = (int)st.range(0);
  TPage* s = page_new32(1280, 720, 0);
  TPage* d = page_new32(1920, 1080, 0);
  noise(s, 1);
  // The forced count is not tied to these pages and outlasts the loop, so it is set back to 0
  // below.
  hq_band_count_force(bands);
  for (auto _ : st) {
    // The scale matches the rectangles: 1920 / 1280 = 1080 / 720 = 1.5.
    hq_grp_modify_copy(s, TRect{0, 0, 1280, 720}, d, TRect{0, 0, 1920, 1080}, 1.5, 1.5);
    benchmark::ClobberMemory();
  }
  hq_band_count_force(0);
  st.SetItemsProcessed(st.iterations() * 1920 * 1080);
  page_free(s, 1);
  page_free(d, 1);
}
BENCHMARK(BM_ScaledCopy720To1080)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SwscaleBilinear720To1080(benchmark::State& st) {
  TPage* s = page_new32(1280, 720, 0);
  TPage* d = page_new32(1920, 1080, 0);
  noise(s, 1);
  SwsContext* c = sws_getContext(1280, 720, AV_PIX_FMT_BGRA, 1920, 1080, AV_PIX_FMT_BGRA,
                                 SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!c) {
    st.SkipWithError("no scaler context");
    return;
  }
  const uint8_t* in[1] = {s->bits};
  const int in_stride[1] = {s->stride};
  uint8_t* out[1] = {d->bits};
  const int out_stride[1] = {d->stride};
  for (auto _ : st) {
    // The whole source goes in as one slice, from row 0 for 720 rows.
    sws_scale(c, in, in_stride, 0, 720, out, out_stride);
    benchmark::ClobberMemory();
  }
  sws_freeContext(c);
  st.SetItemsProcessed(st.iterations() * 1920 * 1080);
  page_free(s, 1);
  page_free(d, 1);
}
BENCHMARK(BM_SwscaleBilinear720To1080)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Turn30Degrees512To800(benchmark::State& st) {
  TPage* s = page_new32(512, 512, 0);
  TPage* d = page_new32(800, 800, 0);
  noise(s, 2);
  run_beside_memcpy(st, (size_t)d->stride * d->height, nullptr, [&] {
    // Turned by 30 degrees, the square spans 512 x (0.866 + 0.5), about 699 pixels each way, which
    // fits in 800.
    grp_modify_copy_rect(s, TRect{0, 0, 512, 512}, d, TRect{0, 0, 800, 800}, 30.0, 1.0, 1.0);
  });
  page_free(s, 1);
  page_free(d, 1);
}
// Manual time leaves it to run_beside_memcpy to report the time of each iteration.
BENCHMARK(BM_Turn30Degrees512To800)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
