// .rct and .rc8 pictures: stream decoders, the file readers, the writer and the header cache.
#include "graphics/rct.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "graphics/page.h"
#include "graphics/picread.h"
#include "host/cp932.h"
#include "host/fs.h"
#include "platform/bytes.h"
#include "platform/hash.h"
#include "platform/msgbox.h"
#include "platform/resfs.h"

namespace {

uint16_t check_tag = kRctCheckTagDefault;

uint8_t header_cache[kRc8HeaderSize];
char header_name[kPicNameMax];
char base_name[kPicNameMax];

// A short file is opened and read again this many times before the reader gives up.
constexpr int kReadAttempts = 3;

void copy_name(char* dst, const char* src) {
  size_t n = cp932_cut(src, std::strlen(src), kPicNameMax - 1);
  std::memcpy(dst, src, n);
  dst[n] = 0;
}

// Which of the known signatures the 8 bytes are: 0 TC00, 1 TS00, 2 TC01, 3 TS01, 4 8_00, -1.
int signature_kind(const uint8_t* p) {
  static const char* const tags[5] = {"TC00", "TS00", "TC01", "TS01", "8_00"};
  if (std::memcmp(p, kRctLead, 4) != 0) return -1;
  for (int i = 0; i < 5; i++)
    if (std::memcmp(p + 4, tags[i], 4) == 0) return i;
  return -1;
}

// Entries as (dx, dy): dy rows up, dx to the right; linear offset dy * w - dx.
constexpr int8_t kRctTable[32][2] = {
    {-1, 0}, {-2, 0}, {-3, 0}, {-4, 0}, {-5, 0}, {-6, 0},
    {3, 1},  {2, 1},  {1, 1},  {0, 1},  {-1, 1}, {-2, 1}, {-3, 1},
    {3, 2},  {2, 2},  {1, 2},  {0, 2},  {-1, 2}, {-2, 2}, {-3, 2},
    {3, 3},  {2, 3},  {1, 3},  {0, 3},  {-1, 3}, {-2, 3}, {-3, 3},
    {2, 4},  {1, 4},  {0, 4},  {-1, 4}, {-2, 4}};
constexpr int8_t kRc8Table[16][2] = {
    {-1, 0}, {-2, 0}, {-3, 0}, {-4, 0},
    {3, 1},  {2, 1},  {1, 1},  {0, 1},  {-1, 1}, {-2, 1}, {-3, 1},
    {2, 2},  {1, 2},  {0, 2},  {-1, 2}, {-2, 2}};

// Shared body of the two decoders: PX bytes per pixel in dst, SRCPX bytes per raw pixel.
template <int PX, int SRCPX, int LEN_BITS, int LEN_MIN, int LONG_MIN, int ENTRY_SHIFT, int ENTRY_MASK,
          int32_t (*OFFSET)(int, int32_t)>
int decode_stream(const uint8_t* src, size_t n, uint8_t* dst, int32_t w, int32_t h) {
  const int64_t total = (int64_t)w * h;
  if (total <= 0) return RCT_OK;
  int32_t offsets[32];
  for (int e = 0; e <= ENTRY_MASK; e++) offsets[e] = OFFSET(e, w);

  const uint8_t* s = src;
  const uint8_t* end = src + n;
  auto put_raw = [&](uint8_t* d) {
    std::memcpy(d, s, SRCPX);
    if constexpr (PX == 4) d[3] = 0;
    s += SRCPX;
  };
  if (end - s < SRCPX) return RCT_TRUNCATED;
  put_raw(dst);
  int64_t pos = 1;
  while (pos < total) {
    if (s >= end) return RCT_TRUNCATED;
    const uint8_t c = *s++;
    if (c < 0x80) {
      int64_t count = c + 1;
      if (c == 127) {
        if (end - s < 2) return RCT_TRUNCATED;
        count = bytes_rd16(s) + 128;
        s += 2;
      }
      if (count > total - pos) return RCT_OVERRUN;
      if ((end - s) / SRCPX < count) return RCT_TRUNCATED;
      uint8_t* d = dst + pos * PX;
      if constexpr (PX == SRCPX) {
        std::memcpy(d, s, (size_t)count * PX);
        s += count * PX;
      } else {
        for (int64_t i = 0; i < count; i++, d += PX) put_raw(d);
      }
      pos += count;
    } else {
      constexpr int len_mask = (1 << LEN_BITS) - 1;
      int64_t len = (c & len_mask) + LEN_MIN;
      if ((c & len_mask) == len_mask) {
        if (end - s < 2) return RCT_TRUNCATED;
        len = bytes_rd16(s) + LONG_MIN;
        s += 2;
      }
      const int32_t off = offsets[(c >> ENTRY_SHIFT) & ENTRY_MASK];
      if (off < 1) return RCT_BAD_OFFSET;
      if (off > pos) return RCT_BEFORE_START;
      if (len > total - pos) return RCT_OVERRUN;
      uint8_t* d = dst + pos * PX;
      const uint8_t* r = d - (int64_t)off * PX;
      if (off >= len) {
        std::memcpy(d, r, (size_t)len * PX);
      } else {
        // Overlapping: each copied pixel may be one this reference has just produced.
        for (int64_t i = 0; i < len * PX; i++) d[i] = r[i];
      }
      pos += len;
    }
  }
  return RCT_OK;
}

bool page_size_ok(int32_t w, int32_t h, int depth) {
  return page_stride(w, depth) > 0 && h >= 1 && h <= kPageMaxSide &&
         (int64_t)page_stride(w, depth) * h <= kPageMaxBytes;
}

void clear_page(TPage* p) { std::memset(p->bits, 0, (size_t)p->stride * (size_t)p->height); }

}  // namespace

uint16_t rct_check_tag() { return check_tag; }
void rct_set_check_tag(uint16_t tag) { check_tag = tag; }

const char* rct_status_text(int status) {
  switch (status) {
    case RCT_OK: return "ok";
    case RCT_TRUNCATED: return "packed data ends early";
    case RCT_BAD_OFFSET: return "reference with no offset at this width";
    case RCT_BEFORE_START: return "reference before the first pixel";
    case RCT_OVERRUN: return "run past the end of the picture";
    default: return "unknown fault";
  }
}

int32_t rct_offset(int e, int32_t w) {
  if (e < 0 || e > 31) return 0;
  return kRctTable[e][1] * w - kRctTable[e][0];
}
int32_t rc8_offset(int e, int32_t w) {
  if (e < 0 || e > 15) return 0;
  return kRc8Table[e][1] * w - kRc8Table[e][0];
}

int rct_decode(const uint8_t* src, size_t n, uint8_t* dst, int32_t w, int32_t h) {
  return decode_stream<4, 3, 2, 1, 4, 2, 31, rct_offset>(src, n, dst, w, h);
}
int rc8_decode(const uint8_t* src, size_t n, uint8_t* dst, int32_t w, int32_t h) {
  return decode_stream<1, 1, 3, 3, 10, 3, 15, rc8_offset>(src, n, dst, w, h);
}

void rct_encode(const uint8_t* bgr, int32_t w, int32_t h, std::vector<uint8_t>& out) {
  out.clear();
  if (w < 1 || h < 1) return;
  const int64_t total = (int64_t)w * h;
  const int64_t bytes = total * 3;
  int32_t offsets[32];
  for (int e = 0; e < 32; e++) offsets[e] = rct_offset(e, w);

  out.insert(out.end(), bgr, bgr + 3);
  int64_t lit_start = 1, lit_len = 0;
  auto flush = [&]() {
    if (lit_len == 0) return;
    if (lit_len <= 127) {
      out.push_back((uint8_t)(lit_len - 1));
    } else {
      out.push_back(127);
      bytes_push16(out, (uint32_t)(lit_len - 128));
    }
    out.insert(out.end(), bgr + lit_start * 3, bgr + (lit_start + lit_len) * 3);
    lit_len = 0;
  };

  int64_t p = 1;
  while (p < total) {
    int64_t best = 0;
    int best_e = 0;
    const int64_t at = p * 3;
    const int64_t limit = std::min<int64_t>(bytes - at, 65536);
    for (int e = 0; e < 32; e++) {
      const int64_t off = offsets[e];
      // Offsets below 1 exist only at widths 1 to 3 and cannot be decoded.
      if (off < 1 || off > p) continue;
      const uint8_t* a = bgr + at;
      const uint8_t* b = a - off * 3;
      int64_t k = 0;
      while (k < limit && a[k] == b[k]) k++;
      const int64_t len = k / 3;
      if (len > best) {
        best = len;
        best_e = e;
      }
    }
    if (best == 0) {
      if (lit_len == 0) lit_start = p;
      lit_len++;
      p++;
      if (lit_len == 65657) flush();
      continue;
    }
    flush();
    if (best <= 3) {
      out.push_back((uint8_t)(0x80 + best_e * 4 + (best - 1)));
    } else {
      out.push_back((uint8_t)(0x80 + best_e * 4 + 3));
      bytes_push16(out, (uint32_t)(best - 4));
    }
    p += best;
  }
  flush();
}

int rct_save(const char* name, const TPage* page) {
  if (!page || (page->depth != 24 && page->depth != 32)) return -1;
  const int32_t w = page->width, h = page->height;
  const int px = page->depth / 8;
  std::vector<uint8_t> pixels((size_t)w * h * 3);
  for (int32_t y = 0; y < h; y++) {
    const uint8_t* row = page_row(page, y);
    uint8_t* d = pixels.data() + (size_t)y * w * 3;
    for (int32_t x = 0; x < w; x++, d += 3, row += px) {
      d[0] = row[0];
      d[1] = row[1];
      d[2] = row[2];
    }
  }
  std::vector<uint8_t> packed;
  rct_encode(pixels.data(), w, h, packed);
  pixels.clear();

  std::vector<uint8_t> file(kRctHeaderSize);
  std::memcpy(file.data(), kRctLead, 4);
  std::memcpy(file.data() + 4, "TC00", 4);
  bytes_wr32(file.data() + 8, (uint32_t)w);
  bytes_wr32(file.data() + 12, (uint32_t)h);
  bytes_wr32(file.data() + 16, (uint32_t)packed.size());
  file.insert(file.end(), packed.begin(), packed.end());
  // The atomic writer leaves an existing file as it was when the write fails.
  if (hostfs_write_atomic(name, file.data(), file.size()) == 0) return 0;
  error_box_retry("%s", cp932_text("ファイルの書き込みに失敗しました"));
  return -1;
}

const char* rct_base_name() { return base_name; }

TPage* rct_parse(const uint8_t* data, size_t n, const char* name, int* short_file) {
  *short_file = 0;
  base_name[0] = 0;
  if (n < (size_t)kRctHeaderSize) {
    *short_file = 1;
    return nullptr;
  }
  const int kind = signature_kind(data);
  if (kind < 0 || kind > 3) return nullptr;
  std::memset(header_cache, 0, sizeof header_cache);
  std::memcpy(header_cache, data, kRctHeaderSize);
  copy_name(header_name, name);

  ByteReader r(data, n);
  r.skip(8);
  const int32_t w = r.i32(), h = r.i32(), packed = r.i32();
  char base[kPicNameMax] = "";
  if (kind >= 2) {
    const size_t len = r.u16();
    const uint8_t* text = r.take(len);
    if (r.failed()) {
      *short_file = 1;
      return nullptr;
    }
    copy_name(base, std::string((const char*)text, len).c_str());  // up to the NUL
  }
  const size_t at = r.pos();
  if (!page_size_ok(w, h, 32)) {
    pic_log("%s: picture size %d x %d cannot be a page", name, w, h);
    return nullptr;
  }
  std::memcpy(base_name, base, sizeof base);
  TPage* page = page_new32_noclear(w, h, 0);
  if (!page) return nullptr;
  if (packed < 0 || (uint64_t)packed > n - at) {
    clear_page(page);
    pic_log("%s: packed size %d beyond the end of the file", name, packed);
    return page;
  }
  size_t len = (size_t)packed;
  const uint8_t* stream = data + at;
  std::vector<uint8_t> buf;
  if (kind == 1 || kind == 3) {
    if (len < 2) {
      clear_page(page);
      pic_log("%s: scrambled stream of %zu bytes has no check tag", name, len);
      return page;
    }
    buf.assign(stream, stream + len);
    xor_key_apply(buf.data(), (uint32_t)len);
    if (bytes_rd16(buf.data() + len - 2) != check_tag) {
      clear_page(page);  // no key or a wrong key
      return page;
    }
    stream = buf.data();
    len -= 2;
  }
  const int st = rct_decode(stream, len, page->bits, w, h);
  if (st != RCT_OK) {
    clear_page(page);
    pic_log("%s: %s", name, rct_status_text(st));
  }
  return page;
}

TPage* rc8_parse(const uint8_t* data, size_t n, const char* name, int* short_file) {
  *short_file = 0;
  base_name[0] = 0;
  if (n < 8) {
    *short_file = 1;
    return nullptr;
  }
  if (signature_kind(data) != 4) return nullptr;
  if (n < (size_t)kRc8HeaderSize) {
    *short_file = 1;
    return nullptr;
  }
  std::memcpy(header_cache, data, kRc8HeaderSize);
  copy_name(header_name, name);
  const int32_t w = bytes_rdi32(data + 8), h = bytes_rdi32(data + 12), packed = bytes_rdi32(data + 16);
  if (!page_size_ok(w, h, 8)) {
    pic_log("%s: picture size %d x %d cannot be a page", name, w, h);
    return nullptr;
  }
  TPage* page = page_new8_noclear(w, h, 0);
  if (!page) return nullptr;
  for (int k = 0; k < 256; k++) {
    uint8_t* e = page->palette + 4 * k;
    e[0] = data[20 + 3 * k];
    e[1] = data[21 + 3 * k];
    e[2] = data[22 + 3 * k];
    e[3] = 0;
  }
  if (packed < 0 || (uint64_t)packed > n - kRc8HeaderSize) {
    clear_page(page);
    pic_log("%s: packed size %d beyond the end of the file", name, packed);
    return page;
  }
  // Rows are packed at width bytes; the page's rows are padded to its stride.
  std::vector<uint8_t> pixels((size_t)w * h);
  const int st = rc8_decode(data + kRc8HeaderSize, (size_t)packed, pixels.data(), w, h);
  if (st != RCT_OK) {
    clear_page(page);
    pic_log("%s: %s", name, rct_status_text(st));
    return page;
  }
  for (int32_t y = h - 1; y >= 0; y--) {
    uint8_t* row = page_row(page, y);
    std::memcpy(row, pixels.data() + (size_t)y * w, (size_t)w);
    std::memset(row + w, 0, (size_t)(page->stride - w));
  }
  return page;
}

namespace {

// Reads the file and parses it; a file that ends before its header or base name is read
// again a few times (it may still be being written) before the reader gives up.
TPage* load_with(TPage* (*parse)(const uint8_t*, size_t, const char*, int*), const char* name) {
  std::vector<uint8_t> data;
  for (int attempt = 0; attempt < kReadAttempts; attempt++) {
    if (!pic_read_file(name, data)) return nullptr;
    int short_file = 0;
    TPage* p = parse(data.data(), data.size(), name, &short_file);
    if (!short_file) return p;
  }
  pic_log("%s: the file ends before its header", name);
  return nullptr;
}

}  // namespace

TPage* rct_load(const char* name) { return load_with(rct_parse, name); }
TPage* rc8_load(const char* name) { return load_with(rc8_parse, name); }

void rct_header_clear() {
  std::memset(header_cache, 0, sizeof header_cache);
  header_name[0] = 0;
}

void rct_read_header(const char* name) {
  if (header_name[0] && std::strcmp(header_name, name) == 0) return;
  rct_header_clear();
  copy_name(header_name, name);
  FILE* f = fs_open(name, "rb");
  size_t got = 0;
  if (f) {
    const int64_t size = fs_file_size(name);
    const size_t want = (size_t)std::min<int64_t>(std::max<int64_t>(size, 0), kRc8HeaderSize);
    got = std::fread(header_cache, 1, want, f);
    std::fclose(f);
  }
  if (got < 8 || signature_kind(header_cache) < 0) rct_header_clear();
}

int32_t rct_header_width() { return bytes_rdi32(header_cache + 8); }
int32_t rct_header_height() { return bytes_rdi32(header_cache + 12); }

int is_alfa_name(const char* name) {
  // "_" followed by "." or by the end of the name, as a character of its own.
  for (const unsigned char* p = (const unsigned char*)name; *p; p++) {
    if (cp932_is_lead(*p)) {
      if (!p[1]) break;
      p++;
      continue;
    }
    if (*p == '_' && (p[1] == '.' || p[1] == 0)) return 1;
  }
  return 0;
}

void pic_set_key(const char* key) {
  if (key && *key) xor_key_from_string(key);
}
