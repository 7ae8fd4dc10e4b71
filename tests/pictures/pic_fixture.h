// Common set-up of the picture tests: a fresh game folder as the base folder, no mounts, empty
// reader caches and decoded-image cache, boxes answered with their defaults, no page left over.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "graphics/image.h"
#include "graphics/page.h"
#include "graphics/picread.h"
#include "graphics/rct.h"
#include "host/cp932.h"
#include "host/msgbox.h"
#include "platform/hash.h"
#include "platform/resfs.h"
#include "support/bind_all.h"
#include "support/picture_writer.h"
#include "support/tree_builder.h"

class PicTest : public testing::Test {
 protected:
  TempDir dir{"pictures"};

  void SetUp() override {
    bind_all();
    fs_clear_all();
    fs_set_base_folder(dir.engine().c_str());
    host_message_box_clear_presets();
    picread_reset();
    image_cache_reset();
    rct_header_clear();
    rct_set_check_tag(kRctCheckTagDefault);
    xor_key_clear();
  }
  void TearDown() override {
    picread_reset();
    image_cache_reset();
    page_free_all();
    fs_clear_all();
    xor_key_clear();
  }

  // A file in the game folder (name as UTF-8).
  void file(const std::string& rel, const std::string& bytes) { tree_write(dir.path(), rel, bytes); }
  void remove(const std::string& rel) { tree_remove(dir.path(), rel); }
};

// Pixel (x, y) of a page as 0xRRGGBB (32/24-bit) or its index (8-bit).
inline uint32_t px(const TPage* p, int x, int y) {
  const uint8_t* r = page_row(p, y);
  if (p->depth == 8) return r[x];
  const int n = p->depth / 8;
  const uint8_t* q = r + x * n;
  return (uint32_t)q[2] << 16 | (uint32_t)q[1] << 8 | q[0];
}

// True when every byte of the page's pixels is 0.
inline bool all_zero(const TPage* p) {
  for (int y = 0; y < p->height; y++) {
    const uint8_t* r = page_row(p, y);
    for (int i = 0; i < p->stride; i++)
      if (r[i]) return false;
  }
  return true;
}

// B, G, R bytes of one pixel.
inline std::string bgr(uint8_t b, uint8_t g, uint8_t r) { return std::string{(char)b, (char)g, (char)r}; }
