// demopics: writes the demo game's pictures into a folder.
//
//   demopics OUTDIR     bg.bmp (640 x 480), ball.bmp (64 x 64) and its alfa companion ball_.bmp,
//                       cells.bmp (four 64 x 64 cells of a ball in four colours, side by side)
//                       and its alfa companion cells_.bmp, btn1.bmp and btn2.bmp (two
//                       120 x 40 buttons, teal and orange)
//
// The pictures are drawn here, so the demo needs no picture files in the source tree.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "support/picture_writer.h"

namespace {
// One byte of a picture from a level 0..255.
char byte(double v) { return (char)(unsigned char)std::clamp((int)v, 0, 255); }
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: demopics OUTDIR\n");
    return 2;
  }
  const std::string dir = argv[1];

  // A calm gradient with a grid, so that a moving sprite is easy to follow.
  BmpShape bg;
  bg.w = 640, bg.h = 480, bg.bits = 24;
  for (int y = 0; y < bg.h; y++) {
    for (int x = 0; x < bg.w; x++) {
      const bool line = x % 40 == 0 || y % 54 == 0;
      bg.pixels += byte(line ? 120 : 90 + y / 6);  // B
      bg.pixels += byte(line ? 100 : 40 + x / 10);  // G
      bg.pixels += byte(line ? 100 : 30);           // R
    }
  }

  // A shaded ball, and its alfa page: 0 (shown) inside the circle, 255 outside, soft at the rim.
  BmpShape ball, alfa;
  ball.w = ball.h = alfa.w = alfa.h = 64;
  ball.bits = 24;
  alfa.bits = 8;
  for (int y = 0; y < 64; y++) {
    for (int x = 0; x < 64; x++) {
      const double dx = x - 31.5, dy = y - 31.5, d = std::sqrt(dx * dx + dy * dy);
      const double light = std::max(0.0, 1.0 - std::hypot(x - 22.0, y - 20.0) / 48.0);
      ball.pixels += byte(40 + 60 * light);
      ball.pixels += byte(120 + 120 * light);
      ball.pixels += byte(200 + 55 * light);
      const double edge = std::min(1.0, std::max(0.0, d - 30.0));
      alfa.pixels += byte(255 * edge);
    }
  }

  // Four cells for a cell animation: the ball's colour turns from red through yellow and green
  // to blue, and its highlight walks round the ball, so the cells blend smoothly one into the next.
  BmpShape cells, cells_alfa;
  cells.w = cells_alfa.w = 256;
  cells.h = cells_alfa.h = 64;
  cells.bits = 24;
  cells_alfa.bits = 8;
  const double tint[4][3] = {{40, 60, 230}, {40, 210, 230}, {60, 200, 50}, {220, 90, 40}};  // B, G, R
  for (int y = 0; y < 64; y++) {
    for (int x = 0; x < 256; x++) {
      const int k = x / 64;
      const double cx = x % 64 - 31.5, cy = y - 31.5, d = std::sqrt(cx * cx + cy * cy);
      const double hx = 31.5 + 12 * std::cos(k * 1.5708), hy = 31.5 - 12 * std::sin(k * 1.5708);
      const double light = std::max(0.0, 1.0 - std::hypot(x % 64 - hx, y - hy) / 44.0);
      for (int c = 0; c < 3; c++) cells.pixels += byte(tint[k][c] * (0.45 + 0.55 * light) + 60 * light);
      cells_alfa.pixels += byte(255 * std::min(1.0, std::max(0.0, d - 30.0)));
    }
  }

  // Two buttons: a flat face with a lighter rim two pixels wide.
  BmpShape btn[2];
  const double face[2][3] = {{150, 130, 30}, {30, 120, 220}};  // B, G, R
  for (int k = 0; k < 2; k++) {
    btn[k].w = 120, btn[k].h = 40, btn[k].bits = 24;
    for (int y = 0; y < 40; y++)
      for (int x = 0; x < 120; x++) {
        const bool rim = x < 2 || y < 2 || x >= 118 || y >= 38;
        for (int c = 0; c < 3; c++) btn[k].pixels += byte(rim ? face[k][c] + 90 : face[k][c] - y);
      }
  }

  const bool ok = pic_write(dir + "/bg.bmp", bmp_file(bg)) &&
                  pic_write(dir + "/btn1.bmp", bmp_file(btn[0])) &&
                  pic_write(dir + "/btn2.bmp", bmp_file(btn[1])) &&
                  pic_write(dir + "/ball.bmp", bmp_file(ball)) &&
                  pic_write(dir + "/ball_.bmp", bmp_file(alfa)) &&
                  pic_write(dir + "/cells.bmp", bmp_file(cells)) &&
                  pic_write(dir + "/cells_.bmp", bmp_file(cells_alfa));
  if (!ok) std::fprintf(stderr, "demopics: cannot write into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
