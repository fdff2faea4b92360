/*
 * Draws directly into RgbaImage pixels: filled shapes, text in a built-in bitmap font, scaled
 * crops and clipped copies. Text is made of small rectangles, and rectangles and discs both end in
 * setPixel, which drops points outside the image and writes opaque colour without blending or
 * smoothing. resample and paste bypass it, work on whole rows and do their own bounds handling.
 * Nothing is kept between calls; the only shared data is the constant font table.
 */
#include "drawing.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace velmora::tool {

namespace {

// One less than kAdvance, which leaves a blank column between neighbouring characters.
constexpr int kGlyphWidth = 5;
// Advance per character, in font pixels.
constexpr int kAdvance = 6;

// Seven strings from top to bottom, where '#' is ink and anything else is blank. drawText indexes
// them unchecked, so each needs at least kGlyphWidth characters.
struct Glyph {
  char character;
  const char* rows[kGlyphHeight];
};

// Searched from the start, so the order is free. Letters must be entered in upper case, because
// glyphOf converts before comparing and a lower-case entry would never match.
constexpr Glyph kGlyphs[] = {
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"###..", "#..#.", "#...#", "#...#", "#...#", "#..#.", "###.."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {' ', {".....", ".....", ".....", ".....", ".....", ".....", "....."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {',', {".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."}},
    {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
    {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'=', {".....", ".....", "#####", ".....", "#####", ".....", "....."}},
    {'/', {"....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."}},
    {'(', {"...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#."}},
    {')', {".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#..."}},
    {'_', {".....", ".....", ".....", ".....", ".....", ".....", "#####"}},
};

// Lower-case letters share the upper-case shapes: 'a' finds 'A'. Returns null for a character
// without a glyph, which callers must check.
const Glyph* glyphOf(char c) {
  // std::toupper is undefined for negative values other than EOF, and char may be signed, hence
  // the cast to unsigned char first.
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const Glyph& glyph : kGlyphs) {
    if (glyph.character == upper) return &glyph;
  }
  return nullptr;
}

// The colour is packed as 0xRRGGBB: 0x102030 is written as 16, 32, 48. Points outside the image
// are ignored, so callers may draw across its border.
void setPixel(RgbaImage& image, int x, int y, Rgb colour) {
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return;
  std::uint8_t* p = image.row(y) + static_cast<std::size_t>(x) * kBytesPerPixel;
  p[0] = static_cast<std::uint8_t>(colour >> 16);
  p[1] = static_cast<std::uint8_t>(colour >> 8);
  p[2] = static_cast<std::uint8_t>(colour);
  p[3] = 255;
}

// Brings an index into 0 to size - 1: with size 10, -1 becomes 0 and 10 becomes 9. A size of 0
// still gives 0, so the image must not be empty.
int clampTo(int v, int size) { return std::max(0, std::min(size - 1, v)); }

}  // namespace

// The rectangle is cut to the image before the loops, so parts outside cost no time. Right and
// bottom edges are exclusive: x = -3 with width 10 fills columns 0 to 6. A width or height of zero
// or less fills nothing.
void fillRect(RgbaImage& image, int x, int y, int width, int height, Rgb colour) {
  const int x0 = std::max(0, x);
  const int y0 = std::max(0, y);
  const int x1 = std::min(image.width(), x + width);
  const int y1 = std::min(image.height(), y + height);
  for (int j = y0; j < y1; ++j) {
    for (int i = x0; i < x1; ++i) setPixel(image, i, j, colour);
  }
}

// The box around the disc is not cut to the image; setPixel discards what falls outside.
void fillDisc(RgbaImage& image, double cx, double cy, double radius, Rgb colour) {
  const int x0 = static_cast<int>(std::floor(cx - radius));
  const int y0 = static_cast<int>(std::floor(cy - radius));
  const int x1 = static_cast<int>(std::ceil(cx + radius));
  const int y1 = static_cast<int>(std::ceil(cy + radius));
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      // A pixel counts by its centre, hence the 0.5. A disc at (2, 2) with radius 1 fills the four
      // pixels from (1, 1) to (2, 2), whose centres are about 0.71 away; with radius 0.25 it would
      // fill none.
      const double dx = x + 0.5 - cx;
      const double dy = y + 0.5 - cy;
      if (dx * dx + dy * dy <= radius * radius) setPixel(image, x, y, colour);
    }
  }
}

// Bilinear scaling of a source rectangle, which may have fractional edges, to the given output
// size. Each output pixel blends two source pixels per axis whatever the scale, so when shrinking
// 4 to 1 the first one uses columns 1 and 2 and passes over 0 and 3.
RgbaImage resample(const RgbaImage& source, double x, double y, double width, double height, int outWidth,
                   int outHeight) {
  RgbaImage out(outWidth, outHeight);
  for (int j = 0; j < outHeight; ++j) {
    // Maps output pixel centres to source pixel centres. At equal size and a whole offset this
    // lands exactly on source pixels and copies them; at half size the first pixel falls at 0.5 *
    // 2 - 0.5 = 0.5, midway between source rows 0 and 1.
    const double fy = y + (j + 0.5) * height / outHeight - 0.5;
    const int y0 = clampTo(static_cast<int>(std::floor(fy)), source.height());
    const int y1 = clampTo(y0 + 1, source.height());
    // Taken from floor, not from a truncating cast, so the weight stays between 0 and 1 for
    // negative positions too: -0.25 gives 0.75.
    const double ty = fy - std::floor(fy);
    std::uint8_t* row = out.row(j);
    for (int i = 0; i < outWidth; ++i) {
      const double fx = x + (i + 0.5) * width / outWidth - 0.5;
      const int x0 = clampTo(static_cast<int>(std::floor(fx)), source.width());
      const int x1 = clampTo(x0 + 1, source.width());
      const double tx = fx - std::floor(fx);
      const std::uint8_t* a = source.row(y0) + static_cast<std::size_t>(x0) * kBytesPerPixel;
      const std::uint8_t* b = source.row(y0) + static_cast<std::size_t>(x1) * kBytesPerPixel;
      const std::uint8_t* c = source.row(y1) + static_cast<std::size_t>(x0) * kBytesPerPixel;
      const std::uint8_t* d = source.row(y1) + static_cast<std::size_t>(x1) * kBytesPerPixel;
      for (int k = 0; k < kBytesPerPixel; ++k) {
        const double top = a[k] * (1 - tx) + b[k] * tx;
        const double bottom = c[k] * (1 - tx) + d[k] * tx;
        // The weights add up to 1, so the result stays within 0 to 255 and the narrowing cast
        // cannot wrap. Alpha is blended like the colour channels.
        row[i * kBytesPerPixel + k] = static_cast<std::uint8_t>(std::lround(top * (1 - ty) + bottom * ty));
      }
    }
  }
  return out;
}

// Overwrites the target, alpha included, with the part of the source that falls inside it.
void paste(RgbaImage& target, const RgbaImage& source, int x, int y) {
  // The range of source columns that land in the target: at x = -5 it starts at column 5, and at x
  // = 90 in a target 100 wide it ends before column 10.
  const int i0 = std::max(0, -x);
  const int i1 = std::min(source.width(), target.width() - x);
  // Without this, a source wholly to one side would hand std::copy a reversed range.
  if (i0 >= i1) return;
  for (int j = std::max(0, -y); j < source.height() && y + j < target.height(); ++j) {
    std::copy(source.row(j) + static_cast<std::size_t>(i0) * kBytesPerPixel,
              source.row(j) + static_cast<std::size_t>(i1) * kBytesPerPixel,
              target.row(y + j) + static_cast<std::size_t>(x + i0) * kBytesPerPixel);
  }
}

// The blank column after the last character is not counted: 3 characters at scale 2 take (3 * 6 -
// 1) * 2 = 34 pixels. Empty text needs its own case, as the formula would give a negative width.
int textWidth(const std::string& text, int scale) {
  return text.empty() ? 0 : (static_cast<int>(text.size()) * kAdvance - 1) * scale;
}

// x and y are the top left corner of the first character. The text stays on one line and is cut at
// the image's border by fillRect.
void drawText(RgbaImage& image, const std::string& text, int x, int y, int scale, Rgb colour) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Glyph* glyph = glyphOf(text[i]);
    // The position comes from the index, so a character without a glyph leaves a blank of normal
    // width and textWidth still holds.
    if (glyph == nullptr) continue;
    const int left = x + static_cast<int>(i) * kAdvance * scale;
    for (int row = 0; row < kGlyphHeight; ++row) {
      for (int col = 0; col < kGlyphWidth; ++col) {
        // Each font pixel becomes a square of scale by scale image pixels.
        if (glyph->rows[row][col] == '#')
          fillRect(image, left + col * scale, y + row * scale, scale, scale, colour);
      }
    }
  }
}

}  // namespace velmora::tool
