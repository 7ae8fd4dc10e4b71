// The blend and copy kernels on one cell (40x54) and on whole screens, aligned and at odd x.
// Every run also times a memcpy of the destination's bytes between two buffers of their own,
// interleaved with the kernel, and reports both with their ratio ("x_memcpy"). The alfa copy
// is set beside the reference library's OVER through an a8 mask on the same pixel memory.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "graphics/kernel.h"
#include "graphics/page.h"
#include "support/bench_memcpy.h"

#ifdef VELMAR_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

struct Size { int w, h; const char* name; };
const Size kSizes[] = {{40, 54, "40x54"}, {640, 480, "640x480"}, {1280, 720, "1280x720"}, {1920, 1080, "1920x1080"}};

void fill(TPage* p, uint32_t seed) {
  const size_t n = (size_t)p->stride * p->height;
  uint32_t h = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; i++) {
    h ^= h << 13, h ^= h >> 17, h ^= h << 5;
    p->bits[i] = (uint8_t)h;
  }
}

// Pages of the rectangle's size (rows start 64-byte aligned at these widths); "odd" makes
// the pages one pixel wider and puts the destination rectangle at x = 1, the source at x = 0.
struct Pages {
  TPage* s = nullptr;
  TPage* d = nullptr;
  TRect sr{}, dr{};
  Pages(int w, int h, int sdepth, int ddepth, bool odd, bool alfa) {
    const int pw = w + (odd ? 1 : 0);
    s = page_alloc(pw, h, sdepth, 0);
    d = page_alloc(pw, h, ddepth, 0);
    fill(s, 1);
    fill(d, 2);
    if (alfa) {
      s->alfa_page = page_alloc(pw, h, 8, 0);
      fill(s->alfa_page, 3);
    }
    sr = TRect{0, 0, w, h};
    dr = TRect{odd ? 1 : 0, 0, w, h};
  }
  ~Pages() { page_free_all(); }
};


void run(benchmark::State& st, size_t bytes, const std::function<void()>& op) {
  run_beside_memcpy(st, bytes, nullptr, op);
}

struct Kernel {
  const char* name;
  int sdepth, ddepth;
  bool alfa;
  std::function<void(Pages&)> op;
};

const Kernel kKernels[] = {
    {"copy32", 32, 32, false, [](Pages& p) { grp_copy_rect(p.s, p.sr, p.d, p.dr); }},
    {"copy8", 8, 8, false, [](Pages& p) { grp_copy_rect(p.s, p.sr, p.d, p.dr); }},
    {"copy8to32", 8, 32, false, [](Pages& p) { grp_copy_rect(p.s, p.sr, p.d, p.dr); }},
    {"swap32", 32, 32, false, [](Pages& p) { grp_swap_rect(p.s, p.sr, p.d, p.dr); }},
    {"blend32", 32, 32, false, [](Pages& p) { grp_blend_rect(p.s, p.sr, p.d, p.dr, 100); }},
    {"blend8", 8, 8, false, [](Pages& p) { grp_blend_rect(p.s, p.sr, p.d, p.dr, 100); }},
    {"blend8to32", 8, 32, false, [](Pages& p) { grp_blend_rect(p.s, p.sr, p.d, p.dr, 100); }},
    {"alfa32", 32, 32, true, [](Pages& p) { grp_alfa_copy_rect(p.s, p.sr, p.d, p.dr, 0); }},
    {"alfa32_level", 32, 32, true, [](Pages& p) { grp_alfa_copy_rect(p.s, p.sr, p.d, p.dr, 60); }},
    {"alfa8to32", 8, 32, true, [](Pages& p) { grp_alfa_copy_rect(p.s, p.sr, p.d, p.dr, 0); }},
    {"add", 32, 32, false, [](Pages& p) { grp_add_rect(p.s, p.sr, p.d, p.dr, 50); }},
    {"lighten", 32, 32, false, [](Pages& p) { grp_lighten_rect(p.s, p.sr, p.d, p.dr, 50); }},
    {"multiply", 32, 32, false, [](Pages& p) { grp_multiply_rect(p.s, p.sr, p.d, p.dr, 50); }},
    {"mulcopy", 8, 8, false, [](Pages& p) { grp_mulcopy_rect(p.s, p.sr, p.d, p.dr); }},
    {"revmulcopy", 8, 8, false, [](Pages& p) { grp_revmulcopy_rect(p.s, p.sr, p.d, p.dr); }},
    {"cover", 8, 32, false, [](Pages& p) { grp_color_fill_alfa(p.s, p.sr, p.d, p.dr, 0x204080); }},
    {"fill32", 32, 32, false, [](Pages& p) { TRect r = p.dr; grp_fill_rect(p.d, &r, 0x204080); }},
    {"fill8", 8, 8, false, [](Pages& p) { TRect r = p.dr; grp_fill_rect(p.d, &r, 0x80); }},
    {"fillblend32", 32, 32, false, [](Pages& p) { TRect r = p.dr; grp_fill_rect_blend(p.d, &r, 0x204080, 100); }},
    {"fillblend8", 8, 8, false, [](Pages& p) { TRect r = p.dr; grp_fill_rect_blend(p.d, &r, 0x80, 100); }},
};

void bench_kernel(benchmark::State& st, const Kernel* k, const Size* sz, bool odd, KernelImpl impl) {
  if (!kernel_impl_set(impl)) {
    st.SkipWithError("processor lacks this instruction set");
    return;
  }
  Pages p(sz->w, sz->h, k->sdepth, k->ddepth, odd, k->alfa);
  run(st, (size_t)sz->w * sz->h * (k->ddepth / 8), [&] { k->op(p); });
}

#ifdef VELMAR_HAVE_PIXMAN
// The reference library's OVER of an opaque source through an a8 mask onto the destination,
// on the pages of the alfa copy.
void bench_pixman_over(benchmark::State& st, const Size* sz, bool odd) {
  Pages p(sz->w, sz->h, 32, 32, odd, true);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_x8r8g8b8, p.s->width, p.s->height,
                                                 (uint32_t*)p.s->bits, p.s->stride);
  pixman_image_t* mask = pixman_image_create_bits(PIXMAN_a8, p.s->width, p.s->height,
                                                  (uint32_t*)p.s->alfa_page->bits,
                                                  p.s->alfa_page->stride);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, p.d->width, p.d->height,
                                                 (uint32_t*)p.d->bits, p.d->stride);
  run(st, (size_t)sz->w * sz->h * 4, [&] {
    pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, p.dr.x, 0, sz->w, sz->h);
  });
  pixman_image_unref(src);
  pixman_image_unref(mask);
  pixman_image_unref(dst);
}
#endif

const char* impl_name(KernelImpl i) {
  return i == KernelImpl::scalar ? "scalar" : i == KernelImpl::sse2 ? "sse2" : i == KernelImpl::avx2 ? "avx2" : "avx512";
}

int register_all() {
  for (const Size& sz : kSizes)
    for (bool odd : {false, true}) {
      const std::string where = std::string(sz.name) + (odd ? "/odd" : "/aligned");
      for (const Kernel& k : kKernels)
        for (KernelImpl impl : {KernelImpl::avx512, KernelImpl::avx2, KernelImpl::sse2, KernelImpl::scalar})
          benchmark::RegisterBenchmark((std::string(k.name) + "/" + where + "/" + impl_name(impl)).c_str(),
                                       bench_kernel, &k, &sz, odd, impl)
              ->UseManualTime()
              ->Unit(benchmark::kMicrosecond);
#ifdef VELMAR_HAVE_PIXMAN
      benchmark::RegisterBenchmark(("pixman_over_a8/" + where).c_str(), bench_pixman_over, &sz, odd)
          ->UseManualTime()
          ->Unit(benchmark::kMicrosecond);
#endif
    }
  return 0;
}
const int registered = register_all();

}  // namespace

BENCHMARK_MAIN();
