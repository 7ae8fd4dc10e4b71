// demosounds: writes the demo game's sounds into a folder.
//
//   demosounds OUTDIR   bgm.ogg (an Ogg Vorbis loop of four seconds: a slow arpeggio over a
//                       soft drone), bounce.wav (a short falling knock) and voice.wav (a second
//                       of a sung vowel with vibrato, 16-bit mono)
//
// The sounds are made here, so the demo needs no sound files in the source tree.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/sound_writer.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

bool write(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
  return bool(f);
}

// The loop: every sound lasts whole cycles of the bar, so the end meets the start.
std::vector<float> music(int rate) {
  const int frames = rate * 4;
  const double notes[] = {220.0, 277.18, 329.63, 440.0, 329.63, 277.18, 246.94, 329.63};
  const int step = frames / 8;
  std::vector<float> out(size_t(frames) * 2);
  for (int i = 0; i < frames; i++) {
    double t = double(i) / rate;
    int k = i / step;
    double in_note = double(i % step) / step;
    double env = std::exp(-3.0 * in_note) * std::sin(kPi * std::min(1.0, in_note * 40.0));
    double tone = std::sin(2 * kPi * notes[k] * t) * env * 0.35;
    double drone = 0.12 * std::sin(2 * kPi * 110.0 * t) + 0.05 * std::sin(2 * kPi * 165.0 * t);
    double l = tone * (0.6 + 0.4 * (k % 2)) + drone;
    double r = tone * (1.0 - 0.4 * (k % 2)) + drone;
    out[size_t(i) * 2] = float(l);
    out[size_t(i) * 2 + 1] = float(r);
  }
  return out;
}

std::string pcm16(const std::vector<double>& v) {
  std::vector<int16_t> s(v.size());
  for (size_t i = 0; i < v.size(); i++) s[i] = int16_t(std::lround(std::fmax(-1.0, std::fmin(1.0, v[i])) * 30000));
  return pcm_bytes(s);
}

std::vector<double> knock(int rate) {
  std::vector<double> v(size_t(rate) * 12 / 100);
  double phase = 0;
  for (size_t i = 0; i < v.size(); i++) {
    double t = double(i) / rate;
    phase += 2 * kPi * (600.0 - 3000.0 * t) / rate;
    v[i] = std::sin(phase) * std::exp(-40.0 * t) * 0.8;
  }
  return v;
}

// An "a" vowel: a pitch with vibrato through two formant-like partial groups, faded in and out.
std::vector<double> vowel(int rate) {
  std::vector<double> v(static_cast<size_t>(rate));
  double phase = 0;
  for (size_t i = 0; i < v.size(); i++) {
    double t = double(i) / rate;
    double f0 = 260.0 * (1.0 + 0.02 * std::sin(2 * kPi * 5.5 * t));
    phase += 2 * kPi * f0 / rate;
    double s = 0;
    for (int h = 1; h <= 12; h++) {
      double f = f0 * h;
      double w = std::exp(-std::pow((f - 800.0) / 250.0, 2)) + 0.6 * std::exp(-std::pow((f - 1200.0) / 300.0, 2)) +
                 0.3 / h;
      s += w * std::sin(h * phase);
    }
    double env = std::min(1.0, t * 10.0) * std::min(1.0, (1.0 - t) * 5.0);
    v[i] = s * env * 0.25;
  }
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: demosounds OUTDIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int rate = 22050;
  bool ok = write(dir + "/bgm.ogg", ogg_vorbis_file(2, rate, music(rate))) &&
            write(dir + "/bounce.wav", wav_pcm(1, uint32_t(rate), 16, pcm16(knock(rate)))) &&
            write(dir + "/voice.wav", wav_pcm(1, uint32_t(rate), 16, pcm16(vowel(rate))));
  if (!ok) {
    std::fprintf(stderr, "demosounds: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
