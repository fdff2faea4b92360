#pragma once

// The byte layouts the fuzz targets read (and make_seeds writes): fields from the front, floats as
// their raw 32 bits so that every value, NaN and the infinities included, can be reached. Input
// that ends early reads as zeros.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace velmorafuzz {

class InputReader {
 public:
  InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }
  uint16_t u16() { return static_cast<uint16_t>(byte() | (byte() << 8)); }
  uint32_t u32() { return u16() | (static_cast<uint32_t>(u16()) << 16); }
  uint64_t u64() { return u32() | (static_cast<uint64_t>(u32()) << 32); }
  float rawFloat() {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(byte()) << (8 * i);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  size_t left() const { return size_ - position_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

class InputWriter {
 public:
  void byte(uint8_t v) { bytes.push_back(v); }
  void u16(uint16_t v) {
    byte(static_cast<uint8_t>(v & 0xff));
    byte(static_cast<uint8_t>(v >> 8));
  }
  void u32(uint32_t v) {
    u16(static_cast<uint16_t>(v & 0xffff));
    u16(static_cast<uint16_t>(v >> 16));
  }
  void u64(uint64_t v) {
    u32(static_cast<uint32_t>(v & 0xffffffffu));
    u32(static_cast<uint32_t>(v >> 32));
  }
  void rawFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i) byte(static_cast<uint8_t>(bits >> (8 * i)));
  }
  std::vector<uint8_t> bytes;
};

// triangle_map: byte 0 bit 0 set: the 640 x 480 model frame, else rows 1 + byte 1 % 96 and
// columns 1 + byte 2 % 96; then 6 floats a triangle (xa, ya, xb, yb, xc, yc), at most 194.
constexpr int kMaxSmallFrame = 96;
constexpr int kMaxTriangles = 194;

// mesh_warps: width 1 + u16, height 1 + u16 (the engine hands the warps positive frames only),
// one byte of flags (bit 0 flipX, bit 1 flipY, bit 2 the region reshaper without its shape model
// and face), 8 levels, then the 190 landmark floats.
constexpr int kWarpLevels = 8;

// landmark_adapters: byte 0 % 4 picks the length (0: 68 points, 1: 468, 2: 478, 3: u16 % 1200
// floats), then that many floats.

// tile_plan: width and height (u32 each, 1 + the value modulo INT_MAX), a byte of flags (bit 0
// the beauty passes, bit 1 a mesh, bit 2 the mesh's region and moves as fields rather than from
// triangles), the ratio, then the mesh: four u32 of its region and two of its moves (each modulo
// the photo's side plus one), or kPlanTriangles triangles of (x, y, u, v) floats a vertex; the
// budget (u64), the four GL limits (u32 each, as ints) and the lookup's bytes (u32).
constexpr int kPlanTriangles = 2;

// command_line: the arguments after the program's name, apart at each NUL byte, at most this many.
constexpr size_t kMaxArguments = 64;

// landmark_text: byte 0 % 3 picks the layout (by the line count, 68, 95), the rest is the file.

}  // namespace velmorafuzz
