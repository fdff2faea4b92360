// The triangle map on arbitrary triangles: huge, tiny, inverted, NaN and infinite coordinates.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_input.h"
#include "shape/point_file.h"
#include "shape/triangle_map.h"

// Three header bytes choose the frame, the rest of the input becomes triangles, and the map built
// from them must have the requested size and one byte a pixel; anything else aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmora;
  velmorafuzz::InputReader in(data, size);
  const uint8_t frame = in.byte();
  const uint8_t rowByte = in.byte();
  // Both size bytes are read even for the model frame, so the triangles start at the same offset
  // either way.
  const uint8_t columnByte = in.byte();
  const bool modelFrame = (frame & 1) != 0;
  const int rows = modelFrame ? shape::kModelFrameHeight : 1 + rowByte % velmorafuzz::kMaxSmallFrame;
  const int columns = modelFrame ? shape::kModelFrameWidth : 1 + columnByte % velmorafuzz::kMaxSmallFrame;
  std::vector<mesh::MeshTriangle> triangles;
  while (in.left() > 0 && triangles.size() < static_cast<size_t>(velmorafuzz::kMaxTriangles)) {
    mesh::MeshTriangle t;
    t.xa = in.rawFloat();
    t.ya = in.rawFloat();
    t.xb = in.rawFloat();
    t.yb = in.rawFloat();
    t.xc = in.rawFloat();
    t.yc = in.rawFloat();
    triangles.push_back(t);
  }
  const cv::Mat map = shape::buildTriangleMap(triangles, rows, columns);
  if (map.rows != rows || map.cols != columns || map.type() != CV_8UC1) std::abort();
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      // With three triangles a pixel may hold 0 to 3.
      if (map.at<uint8_t>(r, c) > triangles.size()) std::abort();
    }
  }
  return 0;
}
