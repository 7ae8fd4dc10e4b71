// The message window: one line of 40 cached characters laid out with kinsoku and drawn by the
// 0x841 step, beside drawing the same line directly; a backlog append beside a memmove of the
// buffer; counting the pages of a full backlog beside one plain walk over its entries.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "graphics/page.h"
#include "host/cp932.h"
#include "host/font.h"
#include "script/hooks.h"
#include "script/thread.h"
#include "shell/module.h"
#include "support/bench_memcpy.h"
#include "text/backlog.h"
#include "text/font.h"
#include "text/glyphcache.h"
#include "text/message.h"

namespace {

struct Setup {
  TPage* page;
  std::string line;
  uint8_t code[8] = {};
  Setup() {
    modules_install_all();
    host_font_double_on(HostFontDouble{});
    font_antialias_set(1);
    page = page_new32(1024, 64, 1);
    thread_switch(thread_create(0));
    // Forty characters with a quote and punctuation, so that the head and tail lists are
    // searched for every character.
    line = utf8_to_cp932("「今日は、とても良い天気ですね。散歩に行きましょうか？」と彼女は言った。そうしよ");
    fontcache_load("\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e", 20, 10);
    TFontState& s = *message_state();
    s = font_state_new();
    s.page = page->handle;
    s.area_w = 1000;
    s.area_h = 64;
    font_state_match_cache(&s);
    // The first line fills the cache.
    TRect r;
    text_draw(&s, page, line.c_str(), &r, true);
    message_replaying_set(1);   // the window counts as open; nothing waits
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_MessageLine(benchmark::State& st) {
  Setup& s = setup();
  TFontState& ms = *message_state();
  TRect r;
  run_beside(
      st, "text_draw",
      [&] {
        message_run_record("w", 0);   // a fresh page: the page text does not fill up
        message_pending_set(s.line.c_str());
        ms.x = ms.y = ms.indent = 0;
        current_frame->ip = s.code + 2;
      },
      [&] { text_draw(&ms, s.page, s.line.c_str(), &r, true); },
      [&] { message(2); });
  st.counters["cache_match"] = ms.cache_match;
}
BENCHMARK(BM_MessageLine)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_BacklogAppend(benchmark::State& st) {
  setup();
  std::string text = utf8_to_cp932("「今日は、とても良い天気ですね。」");
  static uint8_t ref[BACKLOG_SIZE];
  run_beside(
      st, "memmove", nullptr, [&] { std::memmove(ref, ref + text.size() + 3, BACKLOG_SIZE - text.size() - 3); },
      [&] { backlog_append_text(text.c_str()); });
  st.SetBytesProcessed(int64_t(st.iterations()) * BACKLOG_SIZE);
}
BENCHMARK(BM_BacklogAppend)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A full backlog of paragraphs: "\w", then texts and newlines, a page wait every few lines.
void fill_backlog() {
  std::memset(backlog_buffer(), 0, BACKLOG_SIZE);
  std::string text = utf8_to_cp932("今日は、とても良い天気ですね。");
  for (int i = 0; i < 2000; i++) {
    if (i % 12 == 0) backlog_append_record("w");
    backlog_append_text(text.c_str());
    backlog_append_record(i % 3 == 2 ? "p" : "n");
  }
}

void BM_BacklogPageCount(benchmark::State& st) {
  setup();
  fill_backlog();
  volatile int32_t sink = 0;
  run_beside(
      st, "walk", nullptr,
      [&] {
        // One walk back over every entry by the lengths before them.
        const uint8_t* b = backlog_buffer();
        int32_t pos = BACKLOG_SIZE, n = 0;
        for (;;) {
          int32_t len = b[pos - 2] | b[pos - 1] << 8;
          if (len < 3 || len > pos || pos - len <= 2) break;
          pos -= len;
          n += b[pos] == '\\';
        }
        sink = n;
      },
      [&] { sink = backlog_page_count(); });
  st.counters["pages"] = backlog_page_count();
}
BENCHMARK(BM_BacklogPageCount)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
