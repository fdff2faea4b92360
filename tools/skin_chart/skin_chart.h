#pragma once

// The skin-tone test chart and its measure of fine detail, shared by the chart's generator
// (make_skin_chart), the tests that hold its figures and the measurement of photos.
//
// The chart: 18 swatches of 64 x 64 pixels in 6 columns and 3 rows, each a flat colour with the
// same fine texture added (dark pores and noise, one pattern for all). Fine detail is that of
// fine_detail.h; the share removed by a filter is 1 - detail after / detail before, over a
// swatch's interior (the swatch less a 12-pixel margin, where the smoothing mixes neighbouring
// swatches).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fine_detail.h"

namespace skinchart {

struct Swatch {
  const char* name;
  uint8_t rgb[3];
  bool skin;
};

// The ten Monk tones, ruddy, flushed and tanned skin, then five colours that are not skin.
inline constexpr std::array<Swatch, 18> kSwatches = {{
    {"Monk 1", {0xf6, 0xed, 0xe4}, true},
    {"Monk 2", {0xf3, 0xe7, 0xdb}, true},
    {"Monk 3", {0xf7, 0xea, 0xd0}, true},
    {"Monk 4", {0xea, 0xda, 0xba}, true},
    {"Monk 5", {0xd7, 0xbd, 0x96}, true},
    {"Monk 6", {0xa0, 0x7e, 0x56}, true},
    {"Monk 7", {0x82, 0x5c, 0x43}, true},
    {"Monk 8", {0x60, 0x41, 0x34}, true},
    {"Monk 9", {0x3a, 0x31, 0x2a}, true},
    {"Monk 10", {0x29, 0x24, 0x20}, true},
    {"ruddy", {0xd9, 0x9a, 0x84}, true},
    {"flushed", {0xe0, 0xa0, 0x8c}, true},
    {"tanned", {0xc6, 0x86, 0x42}, true},
    {"dark hair", {0x2a, 0x22, 0x1c}, false},
    {"blond hair", {0xc8, 0xa0, 0x64}, false},
    {"green", {0x3c, 0x8c, 0x3c}, false},
    {"blue", {0x3c, 0x64, 0xc8}, false},
    {"red shirt", {0xc8, 0x1e, 0x28}, false},
}};

inline constexpr int kSwatchSize = 64;
inline constexpr int kColumns = 6;
inline constexpr int kRows = 3;
inline constexpr int kChartWidth = kSwatchSize * kColumns;
inline constexpr int kChartHeight = kSwatchSize * kRows;
inline constexpr int kInteriorMargin = 12;

// Pixel rectangle [x0, x1) x [y0, y1).
struct Rect {
  int x0, y0, x1, y1;
};

inline Rect swatchInterior(int index) {
  const int x = (index % kColumns) * kSwatchSize;
  const int y = (index / kColumns) * kSwatchSize;
  return {x + kInteriorMargin, y + kInteriorMargin, x + kSwatchSize - kInteriorMargin,
          y + kSwatchSize - kInteriorMargin};
}

// Fine detail of rect in an RGBA picture (rows top first, width * 4 bytes each).
inline double fineDetail(const uint8_t* rgba, int width, int height, const Rect& rect) {
  return finedetail::fineDetail({rgba, width, height}, rect.x0, rect.y0, rect.x1, rect.y1);
}

// Share of the fine detail of rect that after lost against before (same size); 0 when before
// has none.
inline double detailRemoved(const uint8_t* before, const uint8_t* after, int width, int height,
                            const Rect& rect) {
  const double in = fineDetail(before, width, height, rect);
  return in > 0.0 ? 1.0 - fineDetail(after, width, height, rect) / in : 0.0;
}

}  // namespace skinchart
