// Picture decoding through the front end beside the bare libraries on the same file, .rct
// decode and encode beside memcpy of the same bytes, and a decoded-image cache hit.
//
// Freed large pages hand their memory to the next pages of their size, so a round of the front
// end pays no fresh page faults for its pages, as the reference (one reused buffer) does not.
// BENCH_WARM_HEAP=1 also keeps every other freed block in the process (the allocator's defaults
// give big blocks back to the system), for comparing the decoding paths alone.
#include <benchmark/benchmark.h>
#include <png.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "graphics/image.h"
#include "graphics/page.h"
#include "graphics/picread.h"
#include "graphics/rct.h"
#include "platform/resfs.h"
#include "script/vm.h"
#include "support/picture_writer.h"
#include "support/tree_builder.h"

namespace {

constexpr int W = 1280, H = 720;

struct Game {
  TempDir dir{"bench-pictures"};
  std::string bgr = test_bgr(W, H, 7);
  std::string rgb;
  Game() {
    if (std::getenv("BENCH_WARM_HEAP")) {
      // Keep freed pages in the process instead of handing them back to the system after
      // every picture (the allocator's default trims the heap top and maps big blocks afresh).
      mallopt(M_MMAP_THRESHOLD, 64 << 20);
      mallopt(M_TRIM_THRESHOLD, 256 << 20);
    }
    run_mode_set(2);
    rgb = bgr;
    for (size_t i = 0; i < rgb.size(); i += 3) std::swap(rgb[i], rgb[i + 2]);
    tree_write(dir.path(), "big.png", png_file({.w = W, .h = H, .color_type = PNG_COLOR_TYPE_RGB, .pixels = rgb}));
    tree_write(dir.path(), "big.jpg", jpeg_file(W, H, rgb, false, 90));
    tree_write(dir.path(), "big.rct", rct_file("TC00", W, H, rct_pack(bgr, W, H)));
    fs_set_base_folder(dir.engine().c_str());
  }
  std::string host(const char* name) const { return dir / name; }
};

Game& game() {
  static Game g;
  return g;
}

std::vector<uint8_t> slurp(const std::string& path) {
  std::vector<uint8_t> v;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return v;
  std::fseek(f, 0, SEEK_END);
  v.resize((size_t)std::ftell(f));
  std::fseek(f, 0, SEEK_SET);
  v.resize(std::fread(v.data(), 1, v.size(), f));
  std::fclose(f);
  return v;
}

void BM_png_image_load(benchmark::State& st) {
  game();
  image_cache_set_budget(0);
  for (auto _ : st) {
    picread_reset();  // every round decodes the file again
    TPage* p = image_load("big.png");
    benchmark::DoNotOptimize(p);
    page_free(p, 1);
  }
  st.SetBytesProcessed(st.iterations() * W * H * 3);
}
BENCHMARK(BM_png_image_load)->Unit(benchmark::kMillisecond);

// The reference: read the file and let libpng decode it row by row into one buffer.
void png_mem_read(png_structp png, png_bytep out, size_t n) {
  auto* src = (std::pair<const uint8_t*, size_t>*)png_get_io_ptr(png);
  if (n > src->second) png_error(png, "short");
  std::memcpy(out, src->first, n);
  src->first += n;
  src->second -= n;
}

void BM_png_libpng_reference(benchmark::State& st) {
  const std::string path = game().host("big.png");
  std::vector<uint8_t> buf((size_t)W * H * 3);
  for (auto _ : st) {
    std::vector<uint8_t> file = slurp(path);
    std::pair<const uint8_t*, size_t> src{file.data(), file.size()};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
      png_destroy_read_struct(&png, &info, nullptr);
      st.SkipWithError("libpng failed");
      break;
    }
    png_set_read_fn(png, &src, png_mem_read);
    png_read_info(png, info);
    png_set_bgr(png);
    png_start_read_image(png);
    for (int y = 0; y < H; y++) png_read_row(png, buf.data() + (size_t)y * W * 3, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(buf.data());
  }
  st.SetBytesProcessed(st.iterations() * W * H * 3);
}
BENCHMARK(BM_png_libpng_reference)->Unit(benchmark::kMillisecond);

// libpng through our decoder alone, from memory into pages: the part of image_load that is
// the library's work plus the row conversion.
void BM_png_decode_only(benchmark::State& st) {
  std::vector<uint8_t> file = slurp(game().host("big.png"));
  for (auto _ : st) {
    TPage *f = nullptr, *a = nullptr;
    png_decode(file.data(), file.size(), 0, &f, &a);
    page_free(f, 1);
  }
  st.SetBytesProcessed(st.iterations() * W * H * 3);
}
BENCHMARK(BM_png_decode_only)->Unit(benchmark::kMillisecond);

void BM_jpeg_image_load(benchmark::State& st) {
  game();
  image_cache_set_budget(0);
  for (auto _ : st) {
    TPage* p = image_load("big.jpg");
    benchmark::DoNotOptimize(p);
    page_free(p, 1);
  }
  st.SetBytesProcessed(st.iterations() * W * H * 3);
}
BENCHMARK(BM_jpeg_image_load)->Unit(benchmark::kMillisecond);

void BM_jpeg_libjpeg_reference(benchmark::State& st) {
  const std::string path = game().host("big.jpg");
  std::vector<uint8_t> buf((size_t)W * H * 3);
  for (auto _ : st) {
    std::vector<uint8_t> file = slurp(path);
    jpeg_decompress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, file.data(), (unsigned long)file.size());
    jpeg_read_header(&c, TRUE);
    jpeg_start_decompress(&c);
    while (c.output_scanline < c.output_height) {
      JSAMPROW r = buf.data() + (size_t)c.output_scanline * W * 3;
      jpeg_read_scanlines(&c, &r, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    benchmark::DoNotOptimize(buf.data());
  }
  st.SetBytesProcessed(st.iterations() * W * H * 3);
}
BENCHMARK(BM_jpeg_libjpeg_reference)->Unit(benchmark::kMillisecond);

void BM_rct_decode(benchmark::State& st) {
  const std::string packed = rct_pack(game().bgr, W, H);
  std::vector<uint8_t> out((size_t)W * H * 4);
  for (auto _ : st) {
    int rc = rct_decode((const uint8_t*)packed.data(), packed.size(), out.data(), W, H);
    benchmark::DoNotOptimize(rc);
  }
  st.SetBytesProcessed(st.iterations() * W * H * 4);
  st.counters["packed_ratio"] = (double)packed.size() / (W * H * 3);
}
BENCHMARK(BM_rct_decode)->Unit(benchmark::kMillisecond);

void BM_rct_encode(benchmark::State& st) {
  const std::string& px = game().bgr;
  std::vector<uint8_t> out;
  for (auto _ : st) {
    rct_encode((const uint8_t*)px.data(), W, H, out);
    benchmark::DoNotOptimize(out.data());
  }
  st.SetBytesProcessed(st.iterations() * W * H * 3);
}
BENCHMARK(BM_rct_encode)->Unit(benchmark::kMillisecond);

// memcpy of the decoded page's bytes: the floor a decoder can be compared with.
void BM_memcpy_reference(benchmark::State& st) {
  std::vector<uint8_t> a((size_t)W * H * 4, 1), b(a.size());
  for (auto _ : st) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
  }
  st.SetBytesProcessed(st.iterations() * W * H * 4);
}
BENCHMARK(BM_memcpy_reference)->Unit(benchmark::kMillisecond);

// A shared load that the decoded-image cache answers (target: under 1 us), with 200 other
// pictures in the cache.
void BM_cache_hit_shared(benchmark::State& st) {
  game();
  image_cache_reset();
  image_cache_set_budget(256u << 20);
  TPage* small = page_new32(8, 8, 1);
  for (int i = 0; i < 200; i++) {
    char name[32];
    std::snprintf(name, sizeof name, "pic%03d.png", i);
    image_cache_add_copy(small, name);
  }
  page_free(small, 1);
  image_release_shared(image_load_shared("big.rct"));
  for (auto _ : st) {
    TPage* p = image_load_shared("big.rct");
    benchmark::DoNotOptimize(p);
    image_release_shared(p);
  }
  image_cache_reset();
}
BENCHMARK(BM_cache_hit_shared)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
