/*
 * Turns a level in dB into a waterfall colour through a table of shades. The table is blended from
 * a few colour stops on the first call and reused afterwards, so a lookup costs only a scaling and
 * a rounding.
 */
#include "monitor/colour_map.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tarnvik {

namespace {

constexpr int kShades = 256;

struct Stop {
  double at;
  int r, g, b;
};

// Positions must rise strictly from 0 to 1, since BuildShades divides by the gap between
// neighbours.
constexpr std::array<Stop, 5> kStops{{
    {0.00, 0, 0, 40},
    {0.20, 0, 20, 150},
    {0.50, 0, 220, 230},
    {0.78, 250, 235, 0},
    {1.00, 255, 255, 255},
}};

std::array<QRgb, kShades> BuildShades() {
  std::array<QRgb, kShades> shades{};
  for (int i = 0; i < kShades; ++i) {
    const double t = static_cast<double>(i) / (kShades - 1);
    // s becomes the upper stop of the segment holding t. For i = 100, t is about 0.392, so s is 2
    // and f is 0.192 / 0.3, about 0.64.
    std::size_t s = 1;
    while (s + 1 < kStops.size() && t > kStops[s].at) ++s;
    const Stop& a = kStops[s - 1];
    const Stop& b = kStops[s];
    const double f = (t - a.at) / (b.at - a.at);
    const auto mix = [f](int from, int to) {
      return static_cast<int>(std::lround(from + (to - from) * f));
    };
    shades[i] = qRgb(mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b));
  }
  return shades;
}

}  // namespace

QRgb WaterfallColour(float db) {
  static const std::array<QRgb, kShades> shades = BuildShades();
  const float t = (db - kWaterfallFloorDb) / (kWaterfallCeilingDb - kWaterfallFloorDb);
  // Negated so that NaN also takes the floor shade and never reaches the cast to an index.
  if (!(t > 0.0f)) return shades.front();
  if (t >= 1.0f) return shades.back();
  return shades[static_cast<std::size_t>(t * (kShades - 1) + 0.5f)];
}

}  // namespace tarnvik
