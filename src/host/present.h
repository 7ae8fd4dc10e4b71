// Presentation of images in the main window, as a window system that keeps a window's pixels
// does: a canvas of the client size persists between paints, a paint draws only inside the
// rectangle being painted, and the changed part of the canvas is uploaded to one streaming
// texture that is then shown. No logical size or render scale: callers place every pixel.
// Main thread only, inside WM_PAINT (or between present_begin and present_end).
#pragma once
#include <cstdint>

#include "host/window.h"

// A picture to draw: rows top-down, depth 32 (B, G, R, X), 24 (B, G, R) or 8 (indices into
// 256 x (B, G, R, 0) palette entries).
struct PresentImage {
  const uint8_t* bits = nullptr;
  int32_t width = 0, height = 0, stride = 0, depth = 32;
  const uint8_t* palette = nullptr;
};

// Starts a paint of the window: the canvas follows the client size (a new size starts black),
// and drawing is clipped to clip (the paint rectangle; null: the whole client area).
void present_begin(WinHandle hwnd, const HostRect* clip);
// The whole image stretched to (x, y, w, h) of the client area by the nearest pixel (1:1 when
// the sizes agree), clipped to the paint rectangle.
void present_image(const PresentImage& img, int x, int y, int w, int h);
// Fills the rectangle (x0, y0)-(x1, y1), exclusive, with 0xRRGGBB, clipped to the paint rectangle.
void present_fill(int x0, int y0, int x1, int y1, uint32_t rgb);
// Uploads the changed part of the canvas and shows the whole canvas (with the overlays).
void present_end();

// The canvas (0x00RRGGBB per pixel, rows top-down, width pixels per row), or null before the
// first paint. The client size it was made for goes to w and h.
const uint32_t* present_canvas(int* w, int* h);
// Bytes uploaded to the texture so far (tests and benchmarks read the cost of a paint).
uint64_t present_uploaded_bytes();
// Frees the canvas and the texture (exit, tests).
void present_shutdown();
