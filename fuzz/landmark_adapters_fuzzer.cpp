// The landmark adapters velmora::landmarksFrom68 and landmarksFromMesh on arbitrary arrays: any
// length, any float. What they give is finite and tiles the mesh, or they refuse and write nothing. Built
// once src/landmarks/ is in the tree.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_input.h"
#include "landmarks/sound_layout.h"
#include "velmora/landmarks.h"

namespace {

constexpr float kUntouched = -7777.25f;
// Coordinates of any real picture lie well inside this; the adapters' interpolations stay finite.
constexpr float kPixelRange = 1.0e6f;

void require(bool holds) {
  if (!holds) std::abort();
}

void check(velmora::Status (*adapt)(const float*, std::size_t, velmora::Landmarks&),
           const std::vector<float>& xy) {
  velmora::Landmarks out;
  out.fill(kUntouched);
  const velmora::Status status = adapt(xy.empty() ? nullptr : xy.data(), xy.size(), out);
  if (status != velmora::Status::kOk) {
    require(status == velmora::Status::kInvalidInput || status == velmora::Status::kNoFace);
    for (float v : out) require(v == kUntouched);
    return;
  }
  bool inRange = true;
  for (float v : xy) inRange = inRange && std::fabs(v) <= kPixelRange;
  if (inRange) {
    for (float v : out) require(std::isfinite(v));
  }
  // Whatever the input, points given out tile the mesh.
  velmora::landmarks::Points95 layout{};
  for (int i = 0; i < velmora::kLandmarkFloats; ++i) layout[i] = out[i];
  require(velmora::landmarks::layoutIsSound(layout));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmorafuzz::InputReader in(data, size);
  const uint8_t layout = in.byte() % 4;
  size_t count = 0;
  switch (layout) {
    case 0:
      count = velmora::kLandmarks68Floats;
      break;
    case 1:
      count = velmora::kMeshLandmarks468Floats;
      break;
    case 2:
      count = velmora::kMeshLandmarks478Floats;
      break;
    default:
      count = in.u16() % 1200;
      break;
  }
  std::vector<float> xy(count);
  for (float& v : xy) v = in.rawFloat();
  check(velmora::landmarksFrom68, xy);
  check(velmora::landmarksFromMesh, xy);
  return 0;
}
