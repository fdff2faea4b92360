#include "photo/face_warp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "log/logger.h"

namespace velmora::photo {

namespace {

constexpr int kBytesPerPixel = 4;
// Rows of the field computed at once.
constexpr int kBandRows = 32;
// The least Jacobian determinant a sound map has: a pixel is never squeezed to nothing.
constexpr double kMinJacobian = 1e-3;
// A face whose sum folds is drawn this much weaker each round, and after this many rounds not at all.
constexpr float kStrengthShrink = 0.7f;
constexpr int kShrinkRounds = 12;
// Pixel centres on a triangle's edge belong to it (both neighbours give the same value there).
constexpr double kEdgeSlack = 1e-7;

}  // namespace

FaceWarp::FaceWarp(int width, int height)
    : width_(width), height_(height), fade_(borderFade(width, height)) {}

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
    if (!finite) continue;
    face.drawn.insert(face.drawn.end(), drawn, drawn + 6);
    face.read.insert(face.read.end(), read, read + 6);
  }
  build(face);
  faces_.push_back(std::move(face));
}

void FaceWarp::build(Face& face) const {
  face.triangles.clear();
  double minX = width_, minY = height_, maxX = 0.0, maxY = 0.0;
  const double s = face.strength;
  for (std::size_t v = 0; v + 6 <= face.drawn.size(); v += 6) {
    Triangle t;
    double u[3], w[3];
    for (int k = 0; k < 3; ++k) {
      const double rx = face.read[v + 2 * k], ry = face.read[v + 2 * k + 1];
      t.x[k] = rx + s * (face.drawn[v + 2 * k] - rx);
      t.y[k] = ry + s * (face.drawn[v + 2 * k + 1] - ry);
      u[k] = rx;
      w[k] = ry;
    }
    const double px1 = t.x[1] - t.x[0], py1 = t.y[1] - t.y[0];
    const double px2 = t.x[2] - t.x[0], py2 = t.y[2] - t.y[0];
    const double det = px1 * py2 - px2 * py1;
    if (det == 0.0) continue;  // covers no pixel
    // source - source0 = M (p - p0), M = [q1 - q0, q2 - q0] [p1 - p0, p2 - p0]^-1
    const double qx1 = u[1] - u[0], qy1 = w[1] - w[0], qx2 = u[2] - u[0], qy2 = w[2] - w[0];
    t.a = (qx1 * py2 - qx2 * py1) / det;
    t.b = (qx2 * px1 - qx1 * px2) / det;
    t.d = (qy1 * py2 - qy2 * py1) / det;
    t.e = (qy2 * px1 - qy1 * px2) / det;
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
  face.x0 = clampTo(std::floor(minX), width_);
  face.y0 = clampTo(std::floor(minY), height_);
  face.x1 = clampTo(std::ceil(maxX) + 1.0, width_);
  face.y1 = clampTo(std::ceil(maxY) + 1.0, height_);
  if (s == 0.0 || face.triangles.empty()) face.x1 = face.x0;  // moves nothing
}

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

void FaceWarp::fill(Band& band, int y0, int y1) {
  band.y0 = y0;
  band.y1 = y1;
  band.x0 = width_;
  band.x1 = 0;
  for (const Face& face : faces_) {
    if (face.x1 <= face.x0 || face.y1 <= y0 || face.y0 >= y1) continue;
    band.x0 = std::min(band.x0, face.x0);
    band.x1 = std::max(band.x1, face.x1);
  }
  if (band.x1 <= band.x0) {
    band.x1 = band.x0;
    return;
  }
  const std::size_t size = static_cast<std::size_t>(band.x1 - band.x0) * static_cast<std::size_t>(y1 - y0);
  for (std::vector<float>* v : {&band.dx, &band.dy, &band.j00, &band.j01, &band.j10, &band.j11})
    v->resize(size);
  band.lastFace.assign(size, -1);
  for (std::size_t f = 0; f < faces_.size(); ++f) {
    const Face& face = faces_[f];
    if (face.x1 <= face.x0 || face.y1 <= y0 || face.y0 >= y1) continue;
    rasterize(band, face, static_cast<int>(f));
  }
}

void FaceWarp::rasterize(Band& band, const Face& face, int faceIndex) const {
  for (const Triangle& t : face.triangles) {
    if (t.maxY < band.y0 || t.minY > band.y1) continue;
    const int rowFirst = std::max(band.y0, static_cast<int>(std::ceil(t.minY - 0.5 - kEdgeSlack)));
    const int rowLast = std::min(band.y1 - 1, static_cast<int>(std::floor(t.maxY - 0.5 + kEdgeSlack)));
    for (int y = rowFirst; y <= rowLast; ++y) {
      const double yc = y + 0.5;
      double lo = INFINITY, hi = -INFINITY;
      for (int k = 0; k < 3; ++k) {
        const int n = (k + 1) % 3;
        const double ya = t.y[k], yb = t.y[n];
        if (ya == yb) {
          if (std::fabs(yc - ya) <= kEdgeSlack) {
            lo = std::min({lo, t.x[k], t.x[n]});
            hi = std::max({hi, t.x[k], t.x[n]});
          }
          continue;
        }
        if (yc < std::min(ya, yb) - kEdgeSlack || yc > std::max(ya, yb) + kEdgeSlack) continue;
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
        if (band.lastFace[i] == faceIndex) continue;
        const double xc = x + 0.5;
        const float dx = static_cast<float>(t.a * xc + t.b * yc + t.c - xc);
        const float dy = static_cast<float>(t.d * xc + t.e * yc + t.f - yc);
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

FaceWarp::Mapped FaceWarp::mapped(const Band& band, int x, int y) const {
  const std::size_t i = band.index(x, y);
  // Distances of the pixel from the outermost pixels, whose centres stay where they are.
  const double left = x, right = width_ - 1 - x, top = y, bottom = height_ - 1 - y;
  const double nearest = std::min({left, right, top, bottom});
  double w = 1.0, gx = 0.0, gy = 0.0;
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
  const double b = w * band.j01[i] + dx * gy;
  const double c = w * band.j10[i] + dy * gx;
  const double d = 1.0 + w * band.j11[i] + dy * gy;
  return {w * dx, w * dy, a * d - b * c};
}

bool FaceWarp::pixelSound(const Mapped& m, int x, int y) const {
  const double sx = x + 0.5 + m.dx, sy = y + 0.5 + m.dy;
  return m.jacobian > kMinJacobian && sx >= 0.5 && sy >= 0.5 && sx <= width_ - 0.5 && sy <= height_ - 0.5;
}

bool FaceWarp::check() {
  for (Face& face : faces_) face.involved = false;
  int y0 = 0, y1 = 0;
  reach(&y0, &y1);
  double moveX = 0.0, moveY = 0.0;
  bool sound = true;
  Band band;
  for (int by = y0; by < y1; by += kBandRows) {
    fill(band, by, std::min(y1, by + kBandRows));
    for (int y = band.y0; y < band.y1; ++y) {
      for (int x = band.x0; x < band.x1; ++x) {
        if (band.lastFace[band.index(x, y)] < 0) continue;
        const Mapped m = mapped(band, x, y);
        moveX = std::max(moveX, std::fabs(m.dx));
        moveY = std::max(moveY, std::fabs(m.dy));
        if (pixelSound(m, x, y)) continue;
        sound = false;
        for (Face& face : faces_) {
          face.involved = face.involved || (x >= face.x0 && x < face.x1 && y >= face.y0 && y < face.y1);
        }
      }
    }
  }
  reachX_ = static_cast<int>(std::ceil(moveX)) + 1;
  reachY_ = static_cast<int>(std::ceil(moveY)) + 1;
  return sound;
}

bool FaceWarp::sound() { return check(); }

bool FaceWarp::makeSound(const Logger& log) {
  for (int round = 0; !check(); ++round) {
    for (Face& face : faces_) {
      // Past the rounds, every face still weakened at all goes: a face drawn at 0 moves nothing.
      if (!face.involved && round <= kShrinkRounds) continue;
      face.strength = round + 1 >= kShrinkRounds ? 0.0f : face.strength * kStrengthShrink;
      build(face);
    }
  }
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
  fill(band, y, y + 1);
  if (x < band.x0 || x >= band.x1 || band.lastFace[band.index(x, y)] < 0) return sample;
  const Mapped m = mapped(band, x, y);
  sample.sourceX += m.dx;
  sample.sourceY += m.dy;
  sample.jacobian = m.jacobian;
  sample.displaced = m.dx != 0.0 || m.dy != 0.0;
  return sample;
}

bool FaceWarp::reserve() {
  int x0 = width_, x1 = 0;
  for (const Face& face : faces_) {
    if (face.x1 <= face.x0) continue;
    x0 = std::min(x0, face.x0);
    x1 = std::max(x1, face.x1);
  }
  if (x1 <= x0) return true;
  windowX0_ = std::max(0, x0 - reachX_ - 1);
  windowX1_ = std::min(width_, x1 + reachX_ + 1);
  ringRows_ = std::min(height_, kBandRows + 2 * (reachY_ + 1) + 1);
  const std::size_t bytes =
      static_cast<std::size_t>(windowX1_ - windowX0_) * kBytesPerPixel * static_cast<std::size_t>(ringRows_);
  ring_.reset(new (std::nothrow) std::uint8_t[bytes]);
  return ring_ != nullptr;
}

void FaceWarp::apply(std::uint8_t* pixels, std::size_t rowStride, int channels) {
  int y0 = 0, y1 = 0;
  reach(&y0, &y1);
  if (y1 <= y0 || ring_ == nullptr) return;
  const std::size_t ringStride = static_cast<std::size_t>(windowX1_ - windowX0_) * channels;
  const auto ringRow = [&](int row) {
    return ring_.get() + ringStride * static_cast<std::size_t>(row % ringRows_);
  };
  const auto pictureAt = [&](int x, int row) {
    return pixels + rowStride * static_cast<std::size_t>(row) + static_cast<std::size_t>(x) * channels;
  };
  // Rows already in the ring hold the original pixels: they are copied before the rows around
  // them are written.
  const int margin = reachY_ + 1;
  int loaded = std::max(0, y0 - margin);
  Band band;
  for (int by = y0; by < y1; by += kBandRows) {
    const int bandEnd = std::min(y1, by + kBandRows);
    const int firstRead = std::max(0, by - margin);
    const int lastRead = std::min(height_ - 1, bandEnd - 1 + margin);
    for (; loaded <= lastRead; ++loaded)
      std::memcpy(ringRow(loaded), pictureAt(windowX0_, loaded), ringStride);
    fill(band, by, bandEnd);
    for (int y = band.y0; y < band.y1; ++y) {
      for (int x = band.x0; x < band.x1; ++x) {
        if (band.lastFace[band.index(x, y)] < 0) continue;
        const Mapped m = mapped(band, x, y);
        if (m.dx == 0.0 && m.dy == 0.0) continue;
        // Texel centres at + 0.5: the four around the source, weighted as linear filtering does.
        const double fx = x + m.dx, fy = y + m.dy;
        const double ix = std::floor(fx), iy = std::floor(fy);
        const double ax = fx - ix, ay = fy - iy;
        const auto column = [&](double v) {
          return (std::clamp(static_cast<int>(v), windowX0_, windowX1_ - 1) - windowX0_) * channels;
        };
        const auto row = [&](double v) { return std::clamp(static_cast<int>(v), firstRead, lastRead); };
        const int c0 = column(ix), c1 = column(ix + 1.0);
        const std::uint8_t* r0 = ringRow(row(iy));
        const std::uint8_t* r1 = ringRow(row(iy + 1.0));
        std::uint8_t* out = pictureAt(x, y);
        for (int ch = 0; ch < channels; ++ch) {
          const double top = r0[c0 + ch] + ax * (r0[c1 + ch] - r0[c0 + ch]);
          const double bottom = r1[c0 + ch] + ax * (r1[c1 + ch] - r1[c0 + ch]);
          out[ch] = static_cast<std::uint8_t>(std::lround(std::clamp(top + ay * (bottom - top), 0.0, 255.0)));
        }
      }
    }
  }
}

}  // namespace velmora::photo
