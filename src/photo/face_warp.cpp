/*
 * Warps a photo by one or more face meshes: each triangle gives an affine map from a drawn pixel
 * back to the place it reads, and where faces overlap their displacements add up. Adding a face
 * stores its corners in pixels and builds its maps and box for its current strength; the checks
 * then lower strengths and rebuild until the summed map neither folds nor reads outside the
 * picture. The sampling, field, resampling and drawing methods use the strengths as they stand, so
 * the reduction has to run before them. Pixels are worked out in bands of rows, each thread with a
 * band of its own.
 */
#include "photo/face_warp.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include "beauty/border_fade.h"
#include "log/logger.h"
#include "threads/worker_threads.h"

namespace velmora::photo {

namespace {

// Rows of the field computed at once.
constexpr int kBandRows = 32;
// The checks and the field of a 48-megapixel photo's faces cover millions of pixels; their bands
// of rows are independent, and go to threads of their own, at most this many.
constexpr int kMaxBandThreads = 8;

// hardware_concurrency may report 0, which counts as one core. 5 bands on 8 cores get 5 threads,
// and no bands still get one.
int bandThreads(int bands) {
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return std::clamp(std::min(cores, kMaxBandThreads), 1, std::max(1, bands));
}

// The least Jacobian determinant a sound map has: a pixel is never squeezed to nothing.
constexpr double kMinJacobian = 1e-3;
// A face whose sum folds is drawn this much weaker each round, and after this many rounds not at all.
constexpr float kStrengthShrink = 0.7f;
constexpr int kShrinkRounds = 12;
// Pixel centres on a triangle's edge belong to it (both neighbours give the same value there).
constexpr double kEdgeSlack = 1e-7;

}  // namespace

double FaceWarp::borderFade(int width, int height) { return beauty::borderFadeBand(width, height); }

FaceWarp::FaceWarp(int width, int height)
    : width_(width), height_(height), fade_(borderFade(width, height)) {}

// Positions are clip coordinates (-1..1) and texCoords run 0..1; both become pixels. In a frame
// 1000 wide, clip 0.5 and texture 0.75 are both 750, so such a vertex is at rest. Vertices left
// over after the last full three are ignored.
void FaceWarp::addFace(const float* positions, const float* texCoords, int vertexCount) {
  Face face;
  for (int t = 0; t + 2 < vertexCount; t += 3) {
    double drawn[6], read[6];
    bool finite = true;
    for (int k = 0; k < 3; ++k) {
      const int i = 2 * (t + k);
      drawn[2 * k] = (positions[i] + 1.0) * 0.5 * width_;
      drawn[2 * k + 1] = (positions[i + 1] + 1.0) * 0.5 * height_;
      read[2 * k] = texCoords[i] * static_cast<double>(width_);
      read[2 * k + 1] = texCoords[i + 1] * static_cast<double>(height_);
      for (int c = 0; c < 2; ++c)
        finite = finite && std::isfinite(drawn[2 * k + c]) && std::isfinite(read[2 * k + c]);
    }
    // One bad corner drops its whole triangle; a NaN would otherwise spread into the face's box
    // and the pixels.
    if (!finite) continue;
    face.drawn.insert(face.drawn.end(), drawn, drawn + 6);
    face.read.insert(face.read.end(), read, read + 6);
  }
  build(face);
  faces_.push_back(std::move(face));
}

// Rebuilds the triangles and the box from the corners as delivered, which stay unchanged, so
// repeated weakening does not pile up rounding. Must run after each change of strength, or the
// checks would see the old map.
void FaceWarp::build(Face& face) const {
  face.triangles.clear();
  double minX = width_, minY = height_, maxX = 0.0, maxY = 0.0;
  const double s = face.strength;
  for (std::size_t v = 0; v + 6 <= face.drawn.size(); v += 6) {
    Triangle t;
    double u[3], w[3];
    for (int k = 0; k < 3; ++k) {
      const double rx = face.read[v + 2 * k], ry = face.read[v + 2 * k + 1];
      // Strength 0 puts the corner where it reads, 1 where the mesh draws it.
      t.x[k] = rx + s * (face.drawn[v + 2 * k] - rx);
      t.y[k] = ry + s * (face.drawn[v + 2 * k + 1] - ry);
      u[k] = rx;
      w[k] = ry;
    }
    const double px1 = t.x[1] - t.x[0], py1 = t.y[1] - t.y[0];
    const double px2 = t.x[2] - t.x[0], py2 = t.y[2] - t.y[0];
    const double det = px1 * py2 - px2 * py1;
    // Also keeps the divisions below from dividing by zero.
    if (det == 0.0) continue;  // covers no pixel
    // source - source0 = M (p - p0), M = [q1 - q0, q2 - q0] [p1 - p0, p2 - p0]^-1
    const double qx1 = u[1] - u[0], qy1 = w[1] - w[0], qx2 = u[2] - u[0], qy2 = w[2] - w[0];
    // The map runs from drawn to source. With drawn edges (2, 0) and (0, 2) that read (1, 0) and
    // (0, 1), det is 4 and a = e = 2 / 4 = 0.5: one drawn pixel steps half a source pixel.
    t.a = (qx1 * py2 - qx2 * py1) / det;
    t.b = (qx2 * px1 - qx1 * px2) / det;
    t.d = (qy1 * py2 - qy2 * py1) / det;
    t.e = (qy2 * px1 - qy1 * px2) / det;
    // The offsets make corner 0 land exactly on its source corner.
    t.c = u[0] - t.a * t.x[0] - t.b * t.y[0];
    t.f = w[0] - t.d * t.x[0] - t.e * t.y[0];
    t.minY = std::min({t.y[0], t.y[1], t.y[2]});
    t.maxY = std::max({t.y[0], t.y[1], t.y[2]});
    for (int k = 0; k < 3; ++k) {
      minX = std::min(minX, t.x[k]);
      maxX = std::max(maxX, t.x[k]);
    }
    minY = std::min(minY, t.minY);
    maxY = std::max(maxY, t.maxY);
    face.triangles.push_back(t);
  }
  const auto clampTo = [](double v, int hi) {
    return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(hi)));
  };
  // The box is half-open and cut to the frame, so loops over it need no further bounds check.
  face.x0 = clampTo(std::floor(minX), width_);
  face.y0 = clampTo(std::floor(minY), height_);
  face.x1 = clampTo(std::ceil(maxX) + 1.0, width_);
  face.y1 = clampTo(std::ceil(maxY) + 1.0, height_);
  // An empty x range is the mark by which the other methods skip a face.
  if (s == 0.0 || face.triangles.empty()) face.x1 = face.x0;  // moves nothing
}

// The rows that faces with a non-empty box span together. The start values are reversed, so with
// no such face the range collapses to empty.
void FaceWarp::reach(int* y0, int* y1) const {
  *y0 = height_;
  *y1 = 0;
  for (const Face& face : faces_) {
    if (face.x1 <= face.x0 || face.y1 <= face.y0) continue;
    *y0 = std::min(*y0, face.y0);
    *y1 = std::max(*y1, face.y1);
  }
  if (*y1 < *y0) *y1 = *y0;
}

// Sums the faces over rows y0..y1 - 1, in the x range that the boxes touching those rows span.
void FaceWarp::fill(Band& band, int y0, int y1) const {
  band.y0 = y0;
  band.y1 = y1;
  band.x0 = width_;
  band.x1 = 0;
  for (const Face& face : faces_) {
    if (face.x1 <= face.x0 || face.y1 <= y0 || face.y0 >= y1) continue;
    band.x0 = std::min(band.x0, face.x0);
    band.x1 = std::max(band.x1, face.x1);
  }
  // The vectors may still hold an earlier band here; the empty x range keeps readers away from
  // them.
  if (band.x1 <= band.x0) {
    band.x1 = band.x0;
    return;
  }
  const std::size_t size = static_cast<std::size_t>(band.x1 - band.x0) * static_cast<std::size_t>(y1 - y0);
  for (std::vector<float>* v : {&band.dx, &band.dy, &band.j00, &band.j01, &band.j10, &band.j11})
    v->resize(size);
  // resize keeps old values, so -1 is what marks a pixel as unwritten: the first face there
  // assigns, later ones add.
  band.lastFace.assign(size, -1);
  for (std::size_t f = 0; f < faces_.size(); ++f) {
    const Face& face = faces_[f];
    if (face.x1 <= face.x0 || face.y1 <= y0 || face.y0 >= y1) continue;
    rasterize(band, face, static_cast<int>(f));
  }
}

// Scan conversion: for each row the crossings of the three edges with the line through the pixel
// centres give the span lo..hi to fill.
void FaceWarp::rasterize(Band& band, const Face& face, int faceIndex) const {
  // Where a face's triangles overlap (folds below the mesh's tolerance), the GPU shows the one
  // drawn last: taken first here, the others skip the pixel.
  for (auto it = face.triangles.rbegin(); it != face.triangles.rend(); ++it) {
    const Triangle& t = *it;
    if (t.maxY < band.y0 || t.minY > band.y1) continue;
    // Row y counts when its centre y + 0.5 is inside: a minY of 10.5 starts at row 10, 10.6 at row
    // 11.
    const int rowFirst = std::max(band.y0, static_cast<int>(std::ceil(t.minY - 0.5 - kEdgeSlack)));
    const int rowLast = std::min(band.y1 - 1, static_cast<int>(std::floor(t.maxY - 0.5 + kEdgeSlack)));
    for (int y = rowFirst; y <= rowLast; ++y) {
      const double yc = y + 0.5;
      double lo = INFINITY, hi = -INFINITY;
      for (int k = 0; k < 3; ++k) {
        const int n = (k + 1) % 3;
        const double ya = t.y[k], yb = t.y[n];
        if (ya == yb) {
          // A level edge has no single crossing, so both its ends widen the span.
          if (std::fabs(yc - ya) <= kEdgeSlack) {
            lo = std::min({lo, t.x[k], t.x[n]});
            hi = std::max({hi, t.x[k], t.x[n]});
          }
          continue;
        }
        if (yc < std::min(ya, yb) - kEdgeSlack || yc > std::max(ya, yb) + kEdgeSlack) continue;
        // The slack lets yc lie just beyond an end; the clamp keeps the crossing on the edge.
        const double r = std::clamp((yc - ya) / (yb - ya), 0.0, 1.0);
        const double x = t.x[k] + r * (t.x[n] - t.x[k]);
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
      if (!(lo <= hi)) continue;
      const int xFirst = std::max(band.x0, static_cast<int>(std::ceil(lo - 0.5 - kEdgeSlack)));
      const int xLast = std::min(band.x1 - 1, static_cast<int>(std::floor(hi - 0.5 + kEdgeSlack)));
      for (int x = xFirst; x <= xLast; ++x) {
        const std::size_t i = band.index(x, y);
        // A later triangle of this face has already set the pixel. One stamp per pixel is enough
        // because fill finishes a face before starting the next.
        if (band.lastFace[i] == faceIndex) continue;
        const double xc = x + 0.5;
        const float dx = static_cast<float>(t.a * xc + t.b * yc + t.c - xc);
        const float dy = static_cast<float>(t.d * xc + t.e * yc + t.f - yc);
        // Kept as Jacobian minus identity, so that faces add as their displacements do: a of 0.8
        // and 0.9 store -0.2 and -0.1, and the sum stands for 0.7.
        const float j00 = static_cast<float>(t.a - 1.0), j01 = static_cast<float>(t.b);
        const float j10 = static_cast<float>(t.d), j11 = static_cast<float>(t.e - 1.0);
        if (band.lastFace[i] < 0) {
          band.dx[i] = dx;
          band.dy[i] = dy;
          band.j00[i] = j00;
          band.j01[i] = j01;
          band.j10[i] = j10;
          band.j11[i] = j11;
        } else {
          band.dx[i] += dx;
          band.dy[i] += dy;
          band.j00[i] += j00;
          band.j01[i] += j01;
          band.j10[i] += j10;
          band.j11[i] += j11;
        }
        band.lastFace[i] = faceIndex;
      }
    }
  }
}

// Applies the border fade to the summed displacement and gives the determinant of the faded map.
// The caller must pass a pixel inside the band that some face covers.
FaceWarp::Mapped FaceWarp::mapped(const Band& band, int x, int y) const {
  const std::size_t i = band.index(x, y);
  // Distances of the pixel from the outermost pixels, whose centres stay where they are.
  const double left = x, right = width_ - 1 - x, top = y, bottom = height_ - 1 - y;
  const double nearest = std::min({left, right, top, bottom});
  double w = 1.0, gx = 0.0, gy = 0.0;
  // With fade_ 20, a pixel 5 from the nearest edge gets w = 0.25, so a displacement of 4 shrinks
  // to 1. The gradient points inward from that edge.
  if (nearest < fade_) {
    w = std::max(0.0, nearest) / fade_;
    if (nearest == left) {
      gx = 1.0 / fade_;
    } else if (nearest == right) {
      gx = -1.0 / fade_;
    } else if (nearest == top) {
      gy = 1.0 / fade_;
    } else {
      gy = -1.0 / fade_;
    }
  }
  const double dx = band.dx[i], dy = band.dy[i];
  // The map p + w(p) d(p): its Jacobian is I + w (J - I) + d grad(w)^T.
  const double a = 1.0 + w * band.j00[i] + dx * gx;
  // The gradient terms count because the fade alone can fold: near the left edge, dx = -20 with
  // fade_ 20 and no stretch gives a = 1 - 20 / 20 = 0.
  const double b = w * band.j01[i] + dx * gy;
  const double c = w * band.j10[i] + dy * gx;
  const double d = 1.0 + w * band.j11[i] + dy * gy;
  return {w * dx, w * dy, a * d - b * c};
}

// The source must lie between the centres of the outermost pixels. A NaN fails the comparisons and
// so counts as unsound.
bool FaceWarp::pixelSound(const Mapped& m, int x, int y) const {
  const double sx = x + 0.5 + m.dx, sy = y + 0.5 + m.dy;
  return m.jacobian > kMinJacobian && sx >= 0.5 && sy >= 0.5 && sx <= width_ - 0.5 && sy <= height_ - 0.5;
}

// Must agree with the split in eachBand, since check() sizes its arrays by it and indexes them by
// band number. 33 rows make 2 bands.
int FaceWarp::coveredBands() const {
  int y0 = 0, y1 = 0;
  reach(&y0, &y1);
  return (y1 - y0 + kBandRows - 1) / kBandRows;
}

// Threads draw band numbers from one atomic counter, so each band is handled once, in no fixed
// order. The callback can run on several threads at once and must write only to places that belong
// to its band or rows.
template <typename Each>
void FaceWarp::eachBand(int y0, int y1, Each&& each) const {
  const int bands = (std::max(0, y1 - y0) + kBandRows - 1) / kBandRows;
  std::atomic<int> next{0};
  threads::runOnThreads(bandThreads(bands), [&] {
    Band band;
    for (int b = next++; b < bands; b = next++) {
      const int by = y0 + b * kBandRows;
      fill(band, by, std::min(y1, by + kBandRows));
      each(b, band);
    }
  });
}

// Visits the pixels that some face covers, with the faded map; the others stay where they are. The
// band number lets a visitor keep results apart without locks.
template <typename Visit>
void FaceWarp::eachCoveredPixel(Visit&& visit) const {
  int y0 = 0, y1 = 0;
  reach(&y0, &y1);
  eachBand(y0, y1, [&](int b, const Band& band) {
    for (int y = band.y0; y < band.y1; ++y) {
      for (int x = band.x0; x < band.x1; ++x) {
        if (band.lastFace[band.index(x, y)] >= 0) visit(b, x, y, mapped(band, x, y));
      }
    }
  });
}

bool FaceWarp::check() {
  // Each band's verdict and the faces it finds unsound pixels of, merged once all are checked.
  const std::size_t bands = static_cast<std::size_t>(coveredBands());
  // One byte per band and face: threads write different bytes, which the packed bits of a
  // vector<bool> would not allow.
  std::vector<std::uint8_t> involved(bands * faces_.size(), 0);
  std::vector<std::uint8_t> unsound(bands, 0);
  eachCoveredPixel([&](int b, int x, int y, const Mapped& m) {
    if (pixelSound(m, x, y)) return;
    const std::size_t band = static_cast<std::size_t>(b);
    unsound[band] = 1;
    for (std::size_t f = 0; f < faces_.size(); ++f) {
      const Face& face = faces_[f];
      // The box decides, not the triangles, so a face near an unsound pixel can be weakened
      // without covering it.
      if (x >= face.x0 && x < face.x1 && y >= face.y0 && y < face.y1) involved[band * faces_.size() + f] = 1;
    }
  });
  for (std::size_t f = 0; f < faces_.size(); ++f) {
    faces_[f].involved = false;
    for (std::size_t b = 0; b < bands; ++b)
      faces_[f].involved = faces_[f].involved || involved[b * faces_.size() + f] != 0;
  }
  return std::none_of(unsound.begin(), unsound.end(), [](std::uint8_t u) { return u != 0; });
}

bool FaceWarp::sound() { return check(); }

// Returns true when no face had to be weakened. Only faces marked by the last check shrink, so a
// face far from the trouble keeps its strength.
bool FaceWarp::reduceUntilSound() {
  bool whole = true;
  for (int round = 0; !check(); ++round) {
    whole = false;
    for (Face& face : faces_) {
      // Past the rounds, every face still weakened at all goes: a face drawn at 0 moves nothing.
      if (!face.involved && round <= kShrinkRounds) continue;
      // A face marked every round goes 1, 0.7, 0.49 and so on to about 0.02 after eleven, and the
      // twelfth sets it to 0. The loop ends because faces at 0 have empty boxes and leave nothing
      // to check.
      face.strength = round + 1 >= kShrinkRounds ? 0.0f : face.strength * kStrengthShrink;
      build(face);
    }
  }
  return whole;
}

// Returns true when every face keeps its full strength; each weakened one is logged with what is
// left of it.
bool FaceWarp::makeSound(const Logger& log) {
  reduceUntilSound();
  bool whole = true;
  for (std::size_t f = 0; f < faces_.size(); ++f) {
    if (faces_[f].strength == 1.0f) continue;
    whole = false;
    log.info(
        "beautifyPhoto: face %zu reshaped at %.0f%% of its levels: more would fold the picture or "
        "reach outside it",
        f, 100.0 * faces_[f].strength);
  }
  return whole;
}

FaceWarp::Sample FaceWarp::sampleAt(int x, int y) {
  Sample sample;
  sample.sourceX = x + 0.5;
  sample.sourceY = y + 0.5;
  Band band;
  // A one-row band is enough; a pixel no face covers returns with its own centre as the source.
  fill(band, y, y + 1);
  if (x < band.x0 || x >= band.x1 || band.lastFace[band.index(x, y)] < 0) return sample;
  const Mapped m = mapped(band, x, y);
  sample.sourceX += m.dx;
  sample.sourceY += m.dy;
  sample.jacobian = m.jacobian;
  sample.displaced = m.dx != 0.0 || m.dy != 0.0;
  return sample;
}

// Gathers the faces whose boxes meet, directly or through others, because their displacements may
// add up. Boxes that only share an edge, such as 0..10 and 10..20, do not meet.
std::vector<std::vector<int>> FaceWarp::groups() const {
  struct Box {
    int x0, y0, x1, y1;
    bool meets(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
  };
  std::vector<std::vector<int>> groups;
  std::vector<Box> boxes;
  for (std::size_t f = 0; f < faces_.size(); ++f) {
    const Face& face = faces_[f];
    if (face.x1 <= face.x0 || face.y1 <= face.y0) continue;  // moves nothing
    groups.push_back({static_cast<int>(f)});
    boxes.push_back({face.x0, face.y0, face.x1, face.y1});
  }
  // Groups whose boxes meet become one, with the box around both, until none meet.
  for (bool merged = true; merged;) {
    merged = false;
    for (std::size_t a = 0; a < groups.size() && !merged; ++a) {
      for (std::size_t b = a + 1; b < groups.size() && !merged; ++b) {
        if (!boxes[a].meets(boxes[b])) continue;
        groups[a].insert(groups[a].end(), groups[b].begin(), groups[b].end());
        boxes[a] = {std::min(boxes[a].x0, boxes[b].x0), std::min(boxes[a].y0, boxes[b].y0),
                    std::max(boxes[a].x1, boxes[b].x1), std::max(boxes[a].y1, boxes[b].y1)};
        // b is greater than a, so the erase does not move group a. The search then starts over, as
        // the larger box may meet groups already passed.
        groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(b));
        boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(b));
        merged = true;
      }
    }
  }
  return groups;
}

// Writes the summed displacement row by row, x1 - x0 values to a row, without the border fade.
// covered tells a pixel that a face holds still from one that no face reaches; both have
// displacement 0.
void FaceWarp::field(int x0, int y0, int x1, int y1, float* dx, float* dy, std::uint8_t* covered) const {
  const std::size_t width = static_cast<std::size_t>(std::max(0, x1 - x0));
  eachBand(y0, y1, [&](int, const Band& band) {
    for (int row = band.y0; row < band.y1; ++row) {
      const std::size_t out = static_cast<std::size_t>(row - y0) * width;
      for (int x = x0; x < x1; ++x) {
        const std::size_t o = out + static_cast<std::size_t>(x - x0);
        const bool inBand = x >= band.x0 && x < band.x1;
        const std::size_t i = inBand ? band.index(x, row) : 0;
        covered[o] = inBand && band.lastFace[i] >= 0 ? 1 : 0;
        dx[o] = covered[o] != 0 ? band.dx[i] : 0.0f;
        dy[o] = covered[o] != 0 ? band.dy[i] : 0.0f;
      }
    }
  });
}

// source and out must not overlap: rows are copied whole first, then moved pixels are written over
// them while source is still being read. Bytes between the width and rowStride are left alone.
void FaceWarp::resamplePlane(const std::uint8_t* source, std::uint8_t* out, std::size_t rowStride) const {
  const auto row = [&](int y) { return static_cast<std::size_t>(std::clamp(y, 0, height_ - 1)) * rowStride; };
  for (int y = 0; y < height_; ++y)
    std::memcpy(out + row(y), source + row(y), static_cast<std::size_t>(width_));
  const auto at = [&](int x, int y) {
    return static_cast<double>(source[row(y) + std::clamp(x, 0, width_ - 1)]);
  };
  eachCoveredPixel([&](int, int x, int y, const Mapped& m) {
    if (m.dx == 0.0 && m.dy == 0.0) return;
    // The half-pixel offsets of both centres cancel. x = 10 with dx = 0.25 mixes pixels 10 and 11
    // at 0.75 and 0.25: values 100 and 120 give 105.
    const double fx = x + m.dx, fy = y + m.dy;
    const double ix = std::floor(fx), iy = std::floor(fy);
    const double ax = fx - ix, ay = fy - iy;
    const int cx = static_cast<int>(ix), cy = static_cast<int>(iy);
    const double top = at(cx, cy) + ax * (at(cx + 1, cy) - at(cx, cy));
    const double bottom = at(cx, cy + 1) + ax * (at(cx + 1, cy + 1) - at(cx, cy + 1));
    out[row(y) + static_cast<std::size_t>(x)] =
        static_cast<std::uint8_t>(std::lround(std::clamp(top + ay * (bottom - top), 0.0, 255.0)));
  });
}

// A face that meets no other goes out as its own triangles at its strength; faces that meet go out
// as a group with a common box and reach.
FaceWarp::Drawing FaceWarp::drawing() const {
  Drawing drawing;
  for (const std::vector<int>& members : groups()) {
    if (members.size() == 1) {
      const Face& face = faces_[members.front()];
      const double s = face.strength;
      Triangles triangles;
      triangles.drawn.resize(face.drawn.size());
      triangles.read.resize(face.read.size());
      for (std::size_t i = 0; i < face.drawn.size(); ++i) {
        triangles.drawn[i] = static_cast<float>(face.read[i] + s * (face.drawn[i] - face.read[i]));
        triangles.read[i] = static_cast<float>(face.read[i]);
      }
      drawing.faces.push_back(std::move(triangles));
      continue;
    }
    Group group;
    group.x0 = width_;
    group.y0 = height_;
    for (int f : members) {
      const Face& face = faces_[f];
      group.x0 = std::min(group.x0, face.x0);
      group.y0 = std::min(group.y0, face.y0);
      group.x1 = std::max(group.x1, face.x1);
      group.y1 = std::max(group.y1, face.y1);
      // Affine inside each triangle: a face moves a pixel at most as far as it moves a corner.
      double most = 0.0;
      for (std::size_t i = 0; i < face.drawn.size(); ++i) {
        most = std::max(most, face.strength * std::fabs(face.drawn[i] - face.read[i]));
      }
      // The largest moves add up to a bound for the group along either axis: members that move 6
      // and 4 pixels give 10.
      group.reach += most;
    }
    drawing.groups.push_back(group);
  }
  return drawing;
}

// Tests a mesh on a proxy frame and, if it is unsound, pulls its vertices towards rest in place.
// Returns the share kept; at 1 the positions are untouched.
float holdWholeFrameMesh(float* positions, const float* texCoords, int vertexCount, int width, int height) {
  // The mesh is in the frame's own coordinates, whatever its size: a smaller frame shows its folds.
  const double scale = std::min(1.0, static_cast<double>(kSoundnessProxySide) / std::max(width, height));
  // A very narrow frame could round to 0 pixels, hence the floor of 1.
  FaceWarp proxy(std::max(1, static_cast<int>(std::lround(width * scale))),
                 std::max(1, static_cast<int>(std::lround(height * scale))));
  proxy.addFace(positions, texCoords, vertexCount);
  if (proxy.reduceUntilSound()) return 1.0f;
  const double share = proxy.strength(0);
  for (int i = 0; i < 2 * vertexCount; ++i) {
    // A vertex at rest is drawn where it reads: clip = 2 t - 1.
    const double rest = 2.0 * texCoords[i] - 1.0;
    // The same blend as in build, in clip units: t = 0.7 rests at 0.4, so a position of 0.5 at
    // share 0.7 becomes 0.47.
    positions[i] = static_cast<float>(rest + share * (positions[i] - rest));
  }
  return static_cast<float>(share);
}

}  // namespace velmora::photo
