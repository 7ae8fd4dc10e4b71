// Presentation through a persistent canvas in memory and one streaming texture. SDL's back
// buffer is not kept between frames, so every frame shows the whole texture; only the part of
// the canvas that a paint changed travels to the texture.
#include "host/present.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/window_sdl.h"

namespace {

std::vector<uint32_t> canvas;
int canvas_w = 0, canvas_h = 0;

SDL_Texture* tex = nullptr;
WinHandle tex_owner = 0;            // window whose renderer made the texture (never reused)
int tex_w = 0, tex_h = 0;

bool painting = false;
HostRect clip;                       // paint rectangle within the canvas
int ch_x0, ch_y0, ch_x1, ch_y1;      // changed part of the canvas (empty when x0 >= x1)
uint64_t uploaded = 0;

void changed(int x0, int y0, int x1, int y1) {
  if (x0 >= x1 || y0 >= y1) return;
  if (ch_x0 >= ch_x1) {
    ch_x0 = x0, ch_y0 = y0, ch_x1 = x1, ch_y1 = y1;
    return;
  }
  ch_x0 = std::min(ch_x0, x0);
  ch_y0 = std::min(ch_y0, y0);
  ch_x1 = std::max(ch_x1, x1);
  ch_y1 = std::max(ch_y1, y1);
}

// The part of (x0, y0)-(x1, y1) inside the paint rectangle, in 64 bits so that no sum wraps.
bool clip_box(int64_t& x0, int64_t& y0, int64_t& x1, int64_t& y1) {
  x0 = std::max<int64_t>(x0, clip.x);
  y0 = std::max<int64_t>(y0, clip.y);
  x1 = std::min<int64_t>(x1, (int64_t)clip.x + clip.w);
  y1 = std::min<int64_t>(y1, (int64_t)clip.y + clip.h);
  return x0 < x1 && y0 < y1;
}

inline uint32_t pixel_of(const PresentImage& img, const uint8_t* row, int64_t sx) {
  switch (img.depth) {
    case 32: {
      const uint8_t* p = row + sx * 4;
      return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16;
    }
    case 24: {
      const uint8_t* p = row + sx * 3;
      return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16;
    }
    default: {
      const uint8_t* e = img.palette + 4 * (size_t)row[sx];
      return (uint32_t)e[0] | (uint32_t)e[1] << 8 | (uint32_t)e[2] << 16;
    }
  }
}

bool ensure_texture(SDL_Renderer* r) {
  const WinHandle owner = host_window_current();
  if (tex && tex_owner == owner && tex_w == canvas_w && tex_h == canvas_h) return true;
  // The texture belongs to one window's renderer and one size (a renderer that is gone took
  // its textures along); a new texture gets the whole canvas.
  if (tex && tex_owner == owner) SDL_DestroyTexture(tex);
  tex = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, canvas_w,
                          canvas_h);
  tex_owner = tex ? owner : 0;
  tex_w = tex ? canvas_w : 0;
  tex_h = tex ? canvas_h : 0;
  ch_x0 = 0, ch_y0 = 0, ch_x1 = canvas_w, ch_y1 = canvas_h;
  return tex != nullptr;
}

}  // namespace

void present_begin(WinHandle hwnd, const HostRect* r) {
  int w = 0, h = 0;
  painting = host_window_client_size(hwnd, &w, &h) && w > 0 && h > 0;
  ch_x0 = ch_x1 = 0;
  if (!painting) return;
  if (w != canvas_w || h != canvas_h) {
    canvas.assign((size_t)w * (size_t)h, 0);
    canvas_w = w;
    canvas_h = h;
    changed(0, 0, w, h);
  }
  clip = HostRect{0, 0, w, h};
  if (r) {
    int64_t x0 = r->x, y0 = r->y, x1 = (int64_t)r->x + r->w, y1 = (int64_t)r->y + r->h;
    if (clip_box(x0, y0, x1, y1)) clip = HostRect{(int)x0, (int)y0, (int)(x1 - x0), (int)(y1 - y0)};
    else clip = HostRect{};
  }
}

void present_image(const PresentImage& img, int x, int y, int w, int h) {
  if (!painting || !img.bits || img.width <= 0 || img.height <= 0 || w <= 0 || h <= 0) return;
  if (img.depth != 32 && img.depth != 24 && !(img.depth == 8 && img.palette)) return;
  int64_t x0 = x, y0 = y, x1 = (int64_t)x + w, y1 = (int64_t)y + h;
  if (!clip_box(x0, y0, x1, y1)) return;
  const bool one_x = w == img.width;
  const bool one_y = h == img.height;
  std::vector<int32_t> xmap;
  if (!one_x) {
    xmap.resize((size_t)(x1 - x0));
    for (int64_t dx = x0; dx < x1; dx++)
      xmap[(size_t)(dx - x0)] = (int32_t)((dx - x) * img.width / w);
  }
  for (int64_t dy = y0; dy < y1; dy++) {
    const int64_t sy = one_y ? dy - y : (dy - y) * img.height / h;
    const uint8_t* row = img.bits + sy * img.stride;
    uint32_t* out = &canvas[(size_t)dy * (size_t)canvas_w + (size_t)x0];
    const int64_t n = x1 - x0;
    if (one_x && img.depth == 32) {
      // B, G, R, X rows are the texture's own layout; X is ignored there.
      std::memcpy(out, row + (x0 - x) * 4, (size_t)n * 4);
    } else if (one_x) {
      for (int64_t i = 0; i < n; i++) out[i] = pixel_of(img, row, x0 - x + i);
    } else {
      for (int64_t i = 0; i < n; i++) out[i] = pixel_of(img, row, xmap[(size_t)i]);
    }
  }
  changed((int)x0, (int)y0, (int)x1, (int)y1);
}

void present_fill(int x0, int y0, int x1, int y1, uint32_t rgb) {
  if (!painting) return;
  int64_t a = x0, b = y0, c = x1, d = y1;
  if (!clip_box(a, b, c, d)) return;
  for (int64_t yy = b; yy < d; yy++) {
    uint32_t* out = &canvas[(size_t)yy * (size_t)canvas_w];
    std::fill(out + a, out + c, rgb & 0xFFFFFFu);
  }
  changed((int)a, (int)b, (int)c, (int)d);
}

void present_end() {
  if (!painting) return;
  painting = false;
  SDL_Renderer* r = host_window_renderer();
  if (!r || !ensure_texture(r)) return;
  if (ch_x0 < ch_x1) {
    SDL_Rect rect{ch_x0, ch_y0, ch_x1 - ch_x0, ch_y1 - ch_y0};
    SDL_UpdateTexture(tex, &rect, &canvas[(size_t)ch_y0 * (size_t)canvas_w + (size_t)ch_x0],
                      canvas_w * 4);
    uploaded += (uint64_t)rect.w * (uint64_t)rect.h * 4;
  }
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  // The client area starts below the rows of the menu band.
  SDL_Rect all{0, host_window_top_inset(), canvas_w, canvas_h};
  SDL_RenderCopy(r, tex, nullptr, &all);
  host_window_present();
}

const uint32_t* present_canvas(int* w, int* h) {
  if (w) *w = canvas_w;
  if (h) *h = canvas_h;
  return canvas.empty() ? nullptr : canvas.data();
}

uint64_t present_uploaded_bytes() { return uploaded; }

void present_shutdown() {
  // A texture of a renderer that is gone went with it.
  if (tex && tex_owner == host_window_current()) SDL_DestroyTexture(tex);
  tex = nullptr;
  tex_owner = 0;
  tex_w = tex_h = 0;
  canvas.clear();
  canvas.shrink_to_fit();
  canvas_w = canvas_h = 0;
  painting = false;
}
