#pragma once

// The few pixel operations of the labelled pictures (points, demo): rectangles, discs, text in a
// small built-in font, scaled copies. No system fonts or graphics libraries are needed.

#include <cstdint>
#include <string>

#include "rgba_image.h"

namespace velmora::tool {

// 0xRRGGBB, drawn opaque.
using Rgb = std::uint32_t;

void fillRect(RgbaImage& image, int x, int y, int width, int height, Rgb colour);
void fillDisc(RgbaImage& image, double cx, double cy, double radius, Rgb colour);

// The source rectangle (x, y, width, height; pixels, may reach outside, where the edge repeats)
// resampled bilinearly into a new picture of outWidth x outHeight.
RgbaImage resample(const RgbaImage& source, double x, double y, double width, double height, int outWidth,
                   int outHeight);
// Copies `source` with its top-left corner at (x, y); what falls outside is left out.
void paste(RgbaImage& target, const RgbaImage& source, int x, int y);

// A 5 x 7 pixel font: upper-case letters (lower case is drawn as upper), digits, space and
// . , : + - = / ( ) _. Other characters are left blank.
inline constexpr int kGlyphHeight = 7;
// Width in pixels of `text` drawn at `scale` pixels per font pixel.
int textWidth(const std::string& text, int scale);
// Draws `text` with its top-left corner at (x, y).
void drawText(RgbaImage& image, const std::string& text, int x, int y, int scale, Rgb colour);

}  // namespace velmora::tool
