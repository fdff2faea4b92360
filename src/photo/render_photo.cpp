#include "photo/render_photo.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "gl/program.h"
#include "log/logger.h"
#include "photo/offscreen_context.h"
#include "photo/photo_pipeline.h"
#include "text/c_locale.h"

namespace velmora::photo {

namespace {

constexpr int kBytesPerPixel = 4;
// Every pass draws into the call's own framebuffers: the pbuffer only makes the context current.
constexpr int kPbufferSide = 1;
// A refused tile side is tried again this much smaller.
constexpr double kRetryShrink = 0.7;

using Target = PhotoPipeline::Target;

// The photo's messages, each beginning with the name of the call that asked for the photo.
class PhotoLog {
 public:
  PhotoLog(const Logger& log, const char* callName) : log_(log), callName_(callName) {}
  void error(const char* format, ...) const __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    write(false, format, args);
    va_end(args);
  }
  void info(const char* format, ...) const __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    write(true, format, args);
    va_end(args);
  }

 private:
  void write(bool info, const char* format, va_list args) const {
    if (!log_.enabled()) return;
    const text::CLocaleScope cLocale;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    if (info) {
      log_.info("%s: %s", callName_, text);
    } else {
      log_.error("%s: %s", callName_, text);
    }
  }

  const Logger& log_;
  const char* callName_;
};

// Rows of pixels: the photo, or one of the call's reduced images.
struct PixelRows {
  std::uint8_t* data = nullptr;
  std::size_t stride = 0;
  int width = 0;
  int height = 0;

  std::uint8_t* at(int x, int y) const {
    return data + stride * static_cast<std::size_t>(y) + static_cast<std::size_t>(x) * kBytesPerPixel;
  }
};

// An image of the call's own, or nothing when the memory cannot be had.
struct OwnedRows {
  std::unique_ptr<std::uint8_t[]> bytes;
  PixelRows rows;

  bool make(int width, int height) {
    const std::size_t stride = static_cast<std::size_t>(width) * kBytesPerPixel;
    bytes.reset(new (std::nothrow) std::uint8_t[stride * static_cast<std::size_t>(height)]);
    rows = {bytes.get(), stride, width, height};
    return bytes != nullptr;
  }
};

// Pixels of a mesh tile's core kept for the later tile that reads them, before the core is drawn.
struct SavedRows {
  int reader = 0;
  OwnedRows pixels;
  Rect rect;
};

void mirrorRows(const PixelRows& rows) {
  for (int y = 0; y < rows.height; ++y) {
    std::uint8_t* left = rows.at(0, y);
    std::uint8_t* right = rows.at(rows.width - 1, y);
    for (; left < right; left += kBytesPerPixel, right -= kBytesPerPixel) {
      std::swap_ranges(left, left + kBytesPerPixel, right);
    }
  }
}

// Undoes the mirror of the photo unless the photo was written.
class MirrorGuard {
 public:
  explicit MirrorGuard(const PixelRows& rows) : rows_(rows) { mirrorRows(rows_); }
  ~MirrorGuard() {
    if (!kept_) mirrorRows(rows_);
  }
  MirrorGuard(const MirrorGuard&) = delete;
  MirrorGuard& operator=(const MirrorGuard&) = delete;
  void keep() { kept_ = true; }

 private:
  PixelRows rows_;
  bool kept_ = false;
};

// Collects the GL errors raised so far: out of memory means the tiles are too large.
Status glErrorStatus(const PhotoLog& log, const char* stage) {
  Status status = Status::kOk;
  for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
    log.error("GL error 0x%x during %s", error, stage);
    if (error == GL_OUT_OF_MEMORY) {
      status = Status::kTooLarge;
    } else if (status == Status::kOk) {
      status = Status::kGlFailed;
    }
  }
  return status;
}

GlLimits queryLimits() {
  GLint maxTexture = 0, maxRenderbuffer = 0;
  GLint maxViewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport);
  return {maxTexture, maxViewport[0], maxViewport[1], maxRenderbuffer};
}

// One photo's passes over its plan, with the buffers they move pixels through.
class TileRenderer {
 public:
  TileRenderer(const PhotoLog& log, const PhotoRender& photo, PhotoPipeline& pipeline, const PlanInput& input,
               const float* meshPositions, const float* meshTexCoords, const FaceWarp::Drawing* warp)
      : log_(log),
        photo_(photo),
        pipeline_(pipeline),
        input_(input),
        meshPositions_(meshPositions),
        meshTexCoords_(meshTexCoords),
        warp_(warp),
        picture_{photo.pixels, photo.rowStride, photo.width, photo.height} {}

  // The faces' chains, before the plan: it counts what their zones hold.
  void planFaces();
  // The reduced texels the face-aware chains write: the bounds of their zones (empty without faces).
  Rect faceZones() const;
  // Each chain's zone and reach, for the plan.
  std::vector<FaceChainArea> faceChainAreas() const;
  // kOk; or why not, and whether the photo was written before it.
  Status run(const PhotoPlan& plan, bool* written);

 private:
  // One face's smoothing chain: its geometry and the reduced texels its zone covers.
  struct FaceChain {
    const PhotoFace* face = nullptr;
    SmoothingGeometry geometry;
    Rect zone;
  };
  // The face-aware chain of each face over its zone, laid over a reduced result that keeps every
  // pixel, by the face's zone weight.
  Status smoothFaces(const PhotoPlan& plan);
  TileGrid faceGrid(const PhotoPlan& plan, const FaceChain& chain) const;
  bool makeBuffers(const PhotoPlan& plan);
  // Copies rect of rows into the target's texture (of rect's size), with the saved pixels of
  // `reader`'s parts over it.
  void upload(Target target, const PixelRows& rows, const Rect& rect, int reader = -1);
  // Copies `from` of the target's framebuffer into rows at `to` (same size).
  void readBack(Target target, const Rect& from, const PixelRows& rows, int toX, int toY);
  void reduceAll(const PhotoPlan& plan);
  // The chain's result over the reduced picture, in its place.
  Status smoothAll(const PhotoPlan& plan);
  // Allocates what the writing stages need at their largest, so that a refusal comes before
  // the photo is touched.
  Status prepareWrites(const PhotoPlan& plan);
  Status recombineAll(const PhotoPlan& plan, bool* written);
  Status meshAll(const PhotoPlan& plan, bool* written);
  // Before tile t of in-place tiles writes its core into rows: keeps what later tiles read of it.
  bool saveParts(const InPlaceTiles& tiles, int t, const PixelRows& rows);
  void dropParts(int reader);
  // A failed stage's status; kTooLarge only when the tiles could still be made smaller.
  Status check(const char* stage);

  const PhotoLog& log_;
  const PhotoRender& photo_;
  PhotoPipeline& pipeline_;
  const PlanInput& input_;
  const float* meshPositions_;
  const float* meshTexCoords_;
  const FaceWarp::Drawing* warp_;  // the confined faces, or null for the whole-frame mesh
  PixelRows picture_;
  // The reduced picture, then the chain's result in its place.
  OwnedRows reduced_;
  std::vector<std::uint8_t> transfer_;
  std::vector<SavedRows> saved_;
  bool complete_ = true;
  std::vector<FaceChain> faceChains_;
  SmoothingGeometry faceCombine_;
  std::vector<beauty::HoldBackVertex> holdBack_;
  // Each face's glasses band, in the picture's pixels.
  std::vector<std::vector<beauty::HoldBackVertex>> glassesBands_;
};

// Feature edges are feathered over at least this many pixels of the photo.
constexpr float kMinFeatherPixels = 1.0f;

void TileRenderer::planFaces() {
  faceChains_.clear();
  holdBack_.clear();
  glassesBands_.clear();
  if (photo_.faces.empty()) return;
  const SmoothingGeometry& s = input_.smoothing;
  faceCombine_ = faceSmoothingGeometry(photo_.width, photo_.height, 0.0);
  for (const PhotoFace& face : photo_.faces) {
    FaceChain chain;
    chain.face = &face;
    const double tap = beauty::faceTapDistance(face.placed, photo_.blurRatio) / kReduction;
    chain.geometry = faceSmoothingGeometry(photo_.width, photo_.height, tap);
    const double reach = beauty::kZoneOuter * face.placed.eyeDistance / kReduction + 2.0;
    const double cx = face.placed.centreX / kReduction, cy = face.placed.centreY / kReduction;
    auto at = [](double v) { return static_cast<int>(std::clamp(std::floor(v), -1e9, 1e9)); };
    chain.zone = intersect(Rect{at(cx - reach), at(cy - reach), at(cx + reach) + 1, at(cy + reach) + 1},
                           Rect{0, 0, s.reducedWidth, s.reducedHeight});
    if (!chain.zone.empty()) faceChains_.push_back(chain);
    beauty::appendFeatureHoldBack(face.placed, kMinFeatherPixels, holdBack_);
    glassesBands_.emplace_back();
    beauty::appendGlassesBand(face.placed, kMinFeatherPixels, glassesBands_.back());
  }
}

Rect TileRenderer::faceZones() const {
  Rect zones;
  for (const FaceChain& chain : faceChains_) {
    zones = zones.empty() ? chain.zone
                          : Rect{std::min(zones.x0, chain.zone.x0), std::min(zones.y0, chain.zone.y0),
                                 std::max(zones.x1, chain.zone.x1), std::max(zones.y1, chain.zone.y1)};
  }
  return zones;
}

std::vector<FaceChainArea> TileRenderer::faceChainAreas() const {
  std::vector<FaceChainArea> areas;
  for (const FaceChain& chain : faceChains_) areas.push_back({chain.zone, chain.geometry.chainReach});
  return areas;
}

TileGrid TileRenderer::faceGrid(const PhotoPlan& plan, const FaceChain& chain) const {
  return faceChainGrid({chain.zone, chain.geometry.chainReach}, plan.reduced, input_.maxSide);
}

bool TileRenderer::makeBuffers(const PhotoPlan& plan) {
  std::size_t widest = 0;
  auto widen = [&widest](const Rect& r) { widest = std::max(widest, static_cast<std::size_t>(r.width())); };
  for (int t = 0; t < plan.full.count(); ++t) widen(plan.full.tile(t));
  const SmoothingGeometry& s = input_.smoothing;
  for (int t = 0; t < plan.reduced.count(); ++t) widen(plan.reduced.source(t));
  for (int t = 0; t < plan.mesh.count(); ++t) widen(plan.mesh.source(t));
  const Rect reducedArea{0, 0, s.reducedWidth, s.reducedHeight};
  for (const FaceChain& chain : faceChains_) {
    const TileGrid grid = faceGrid(plan, chain);
    for (int t = 0; t < grid.count(); ++t) {
      widen(grow(grid.tile(t), chain.geometry.chainReach.x, chain.geometry.chainReach.y, reducedArea));
    }
  }
  try {
    transfer_.assign(widest * kTransferRows * kBytesPerPixel, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return plan.reduced.count() == 0 || reduced_.make(s.reducedWidth, s.reducedHeight);
}

void TileRenderer::upload(Target target, const PixelRows& rows, const Rect& rect, int reader) {
  complete_ = pipeline_.fit(target, rect.width(), rect.height()) && complete_;
  glBindTexture(GL_TEXTURE_2D, pipeline_.target(target).texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, kBytesPerPixel);
  const std::size_t rowBytes = static_cast<std::size_t>(rect.width()) * kBytesPerPixel;
  for (int y0 = rect.y0; y0 < rect.y1; y0 += kTransferRows) {
    const int y1 = std::min(rect.y1, y0 + kTransferRows);
    for (int y = y0; y < y1; ++y) {
      std::memcpy(&transfer_[rowBytes * static_cast<std::size_t>(y - y0)], rows.at(rect.x0, y), rowBytes);
    }
    for (const SavedRows& part : saved_) {
      if (part.reader != reader) continue;
      const Rect band = intersect(part.rect, Rect{rect.x0, y0, rect.x1, y1});
      for (int y = band.y0; y < band.y1; ++y) {
        std::memcpy(&transfer_[rowBytes * static_cast<std::size_t>(y - y0) +
                               static_cast<std::size_t>(band.x0 - rect.x0) * kBytesPerPixel],
                    part.pixels.rows.at(band.x0 - part.rect.x0, y - part.rect.y0),
                    static_cast<std::size_t>(band.width()) * kBytesPerPixel);
      }
    }
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y0 - rect.y0, rect.width(), y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE,
                    transfer_.data());
  }
  glBindTexture(GL_TEXTURE_2D, 0);
}

void TileRenderer::readBack(Target target, const Rect& from, const PixelRows& rows, int toX, int toY) {
  glBindFramebuffer(GL_FRAMEBUFFER, pipeline_.target(target).framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, kBytesPerPixel);
  const std::size_t rowBytes = static_cast<std::size_t>(from.width()) * kBytesPerPixel;
  for (int y0 = from.y0; y0 < from.y1; y0 += kTransferRows) {
    const int y1 = std::min(from.y1, y0 + kTransferRows);
    glReadPixels(from.x0, y0, from.width(), y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE, transfer_.data());
    for (int y = y0; y < y1; ++y) {
      std::memcpy(rows.at(toX, toY + y - from.y0), &transfer_[rowBytes * static_cast<std::size_t>(y - y0)],
                  rowBytes);
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

Status TileRenderer::check(const char* stage) {
  Status status = glErrorStatus(log_, stage);
  if (status == Status::kOk && !complete_) {
    log_.error("a pass framebuffer is not complete during %s", stage);
    status = Status::kGlFailed;
  }
  return status;
}

void TileRenderer::reduceAll(const PhotoPlan& plan) {
  const SmoothingGeometry& s = input_.smoothing;
  for (int t = 0; t < plan.full.count(); ++t) {
    const Rect tile = plan.full.tile(t);
    // The reduced texels whose pixels this tile holds; its origin is a multiple of kReduction.
    const Rect reduced =
        intersect(Rect{tile.x0 / kReduction, tile.y0 / kReduction, (tile.x1 + kReduction - 1) / kReduction,
                       (tile.y1 + kReduction - 1) / kReduction},
                  Rect{0, 0, s.reducedWidth, s.reducedHeight});
    if (reduced.empty()) continue;
    upload(Target::kSource, picture_, tile);
    pipeline_.reduce(reduced.width(), reduced.height());
    readBack(Target::kReduced0, Rect{0, 0, reduced.width(), reduced.height()}, reduced_.rows, reduced.x0,
             reduced.y0);
  }
}

bool TileRenderer::saveParts(const InPlaceTiles& tiles, int t, const PixelRows& rows) {
  for (const SavedPart& part : partsToSave(tiles, t)) {
    SavedRows kept;
    kept.reader = part.reader;
    kept.rect = part.rect;
    if (!kept.pixels.make(part.rect.width(), part.rect.height())) {
      log_.error("no memory for %dx%d pixels between tiles", part.rect.width(), part.rect.height());
      return false;
    }
    for (int y = part.rect.y0; y < part.rect.y1; ++y) {
      std::memcpy(kept.pixels.rows.at(0, y - part.rect.y0), rows.at(part.rect.x0, y),
                  static_cast<std::size_t>(part.rect.width()) * kBytesPerPixel);
    }
    saved_.push_back(std::move(kept));
  }
  return true;
}

void TileRenderer::dropParts(int reader) {
  saved_.erase(std::remove_if(saved_.begin(), saved_.end(),
                              [reader](const SavedRows& s) { return s.reader == reader; }),
               saved_.end());
}

Status TileRenderer::smoothAll(const PhotoPlan& plan) {
  const SmoothingGeometry& s = input_.smoothing;
  for (int t = 0; t < plan.reduced.count(); ++t) {
    const Rect core = plan.reduced.tile(t);
    const Rect read = plan.reduced.source(t);
    upload(Target::kReduced0, reduced_.rows, read, t);
    pipeline_.smooth(s, read, photo_.soften);
    if (!saveParts(plan.reduced, t, reduced_.rows)) return Status::kTooLarge;
    readBack(Target::kReduced1,
             Rect{core.x0 - read.x0, core.y0 - read.y0, core.x1 - read.x0, core.y1 - read.y0}, reduced_.rows,
             core.x0, core.y0);
    dropParts(t);
  }
  return Status::kOk;
}

Status TileRenderer::smoothFaces(const PhotoPlan& plan) {
  const SmoothingGeometry& s = input_.smoothing;
  const Rect area{0, 0, s.reducedWidth, s.reducedHeight};
  // The zones' result is made beside the reduced picture, which every chain reads, and takes its
  // place once all are done: where zones meet, the chains' results mixed by their shares (the
  // nearest face's the most), then laid over "nothing smoothed" (blur 0, keep 1) by the zones.
  const Rect zones = faceZones();
  OwnedRows result;
  std::vector<float> shares;
  if (!zones.empty()) {
    if (!result.make(zones.width(), zones.height())) return Status::kTooLarge;
    try {
      shares.assign(zones.area(), 0.0f);
    } catch (const std::bad_alloc&) {
      return Status::kTooLarge;
    }
  }
  OwnedRows chainResult;
  for (const FaceChain& chain : faceChains_) {
    const SmoothingGeometry& g = chain.geometry;
    const TileGrid grid = faceGrid(plan, chain);
    for (int t = 0; t < grid.count(); ++t) {
      const Rect core = grid.tile(t);
      const Rect read = grow(core, g.chainReach.x, g.chainReach.y, area);
      upload(Target::kReduced2, reduced_.rows, read);
      pipeline_.faceSkin(chain.face->likelihood, read.width(), read.height());
      pipeline_.smooth(g, read, photo_.soften);
      pipeline_.verticalBlur(g, read);
      if (!chainResult.make(core.width(), core.height())) return Status::kTooLarge;
      readBack(Target::kReduced2,
               Rect{core.x0 - read.x0, core.y0 - read.y0, core.x1 - read.x0, core.y1 - read.y0},
               chainResult.rows, 0, 0);
      for (int y = core.y0; y < core.y1; ++y) {
        for (int x = core.x0; x < core.x1; ++x) {
          const float share =
              beauty::chainShare(chain.face->placed, (x + 0.5f) * kReduction, (y + 0.5f) * kReduction);
          if (share <= 0.0f) continue;
          float& before = shares[static_cast<std::size_t>(y - zones.y0) * zones.width() + (x - zones.x0)];
          const float w = share / (before + share);
          std::uint8_t* out = result.rows.at(x - zones.x0, y - zones.y0);
          const std::uint8_t* in = chainResult.rows.at(x - core.x0, y - core.y0);
          for (int c = 0; c < kBytesPerPixel; ++c) {
            out[c] = static_cast<std::uint8_t>(std::lround(w * in[c] + (1.0f - w) * out[c]));
          }
          before += share;
        }
      }
    }
  }
  for (int y = 0; y < reduced_.rows.height; ++y) {
    for (int x = 0; x < reduced_.rows.width; ++x) {
      std::uint8_t* p = reduced_.rows.at(x, y);
      float zone = 0.0f;
      if (x >= zones.x0 && x < zones.x1 && y >= zones.y0 && y < zones.y1 &&
          shares[static_cast<std::size_t>(y - zones.y0) * zones.width() + (x - zones.x0)] > 0.0f) {
        for (const FaceChain& chain : faceChains_) {
          zone = std::max(
              zone, beauty::zoneWeight(chain.face->placed, (x + 0.5f) * kReduction, (y + 0.5f) * kReduction));
        }
      }
      const std::uint8_t none[kBytesPerPixel] = {0, 0, 0, 0xFF};
      const std::uint8_t* mixed = zone > 0.0f ? result.rows.at(x - zones.x0, y - zones.y0) : none;
      for (int c = 0; c < kBytesPerPixel; ++c) {
        p[c] = static_cast<std::uint8_t>(std::lround(zone * mixed[c] + (1.0f - zone) * none[c]));
      }
    }
  }
  return Status::kOk;
}

Status TileRenderer::prepareWrites(const PhotoPlan& plan) {
  int width = 0, height = 0, resultWidth = 0, resultHeight = 0;
  for (int t = 0; t < plan.full.count(); ++t) {
    const Rect tile = plan.full.tile(t);
    width = std::max(width, tile.width());
    height = std::max(height, tile.height());
  }
  resultWidth = width;
  resultHeight = height;
  for (int t = 0; t < plan.mesh.count(); ++t) {
    const Rect source = plan.mesh.source(t);
    width = std::max(width, source.width());
    height = std::max(height, source.height());
    resultWidth = std::max(resultWidth, plan.mesh.tile(t).width());
    resultHeight = std::max(resultHeight, plan.mesh.tile(t).height());
  }
  if (width == 0 || height == 0) return check("allocation");
  complete_ = pipeline_.fit(Target::kSource, width, height) && complete_;
  // Its tiles draw into the lower-left part of one texture.
  complete_ = pipeline_.reserve(Target::kResult, resultWidth, resultHeight) && complete_;
  // Drawn once, so that drivers that allocate on first use do it now.
  for (Target target : {Target::kSource, Target::kResult}) {
    glBindFramebuffer(GL_FRAMEBUFFER, pipeline_.target(target).framebuffer);
    glViewport(0, 0, pipeline_.target(target).width, pipeline_.target(target).height);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glFinish();
  return check("allocation");
}

Status TileRenderer::recombineAll(const PhotoPlan& plan, bool* written) {
  const bool faces = !faceChains_.empty() || !holdBack_.empty();
  // The face-aware chain ended with its vertical blur: the recombination reads its result as it is.
  const SmoothingGeometry& s = faces ? faceCombine_ : input_.smoothing;
  for (int t = 0; t < plan.full.count(); ++t) {
    const Rect tile = plan.full.tile(t);
    upload(Target::kSource, picture_, tile);
    Target result = Target::kSource;
    if (s.smooths()) {
      const Rect read = reducedFootprint(s, tile);
      upload(Target::kReduced0, reduced_.rows, read);
      pipeline_.recombine(s, tile, read, photo_.whiten, faces ? &holdBack_ : nullptr);
    } else {
      // Under three pixels a side there is no reduced texel to smooth with.
      pipeline_.whiten(photo_.whiten);
      result = Target::kResult;
    }
    const Status status = check("smoothing");
    if (status != Status::kOk) return status;
    readBack(result, Rect{0, 0, tile.width(), tile.height()}, picture_, tile.x0, tile.y0);
    *written = true;
  }
  return Status::kOk;
}

Status TileRenderer::meshAll(const PhotoPlan& plan, bool* written) {
  for (int t = 0; t < plan.mesh.count(); ++t) {
    const Rect core = plan.mesh.tile(t);
    const Rect source = plan.mesh.source(t);
    upload(Target::kSource, picture_, source, t);
    if (warp_ != nullptr) {
      pipeline_.drawWarp(core, source, photo_.width, photo_.height, *photo_.faceWarp, *warp_);
    } else {
      pipeline_.drawMesh(core, source, photo_.width, photo_.height, meshPositions_, meshTexCoords_);
    }
    const Status status = check("the mesh");
    if (status != Status::kOk) return status;
    if (!saveParts(plan.mesh, t, picture_)) return *written ? Status::kGlFailed : Status::kTooLarge;
    readBack(Target::kResult, Rect{0, 0, core.width(), core.height()}, picture_, core.x0, core.y0);
    *written = true;
    dropParts(t);
  }
  return Status::kOk;
}

Status TileRenderer::run(const PhotoPlan& plan, bool* written) {
  *written = false;
  saved_.clear();
  complete_ = true;
  if (!makeBuffers(plan)) {
    log_.error("no memory for the reduced picture of %dx%d", photo_.width, photo_.height);
    return Status::kTooLarge;
  }
  // Every stage works on the picture as it comes out; undone if nothing is written.
  std::unique_ptr<MirrorGuard> mirror;
  if (photo_.mirror) mirror = std::make_unique<MirrorGuard>(picture_);
  if (!glassesBands_.empty()) {
    // The edges under each band, of the picture as the passes see it.
    std::vector<PhotoPipeline::GlassesBand> bands;
    for (std::size_t i = 0; i < glassesBands_.size(); ++i) {
      bands.push_back(
          {glassesBands_[i],
           beauty::glassesEdgeStrength(glassesBands_[i], photo_.faces[i].placed.eyeDistance, picture_.data,
                                       picture_.stride, picture_.width, picture_.height)});
    }
    pipeline_.setGlassesBands(std::move(bands));
  }
  if (plan.reduced.count() > 0) {
    reduceAll(plan);
    pipeline_.release(Target::kSource);
    Status status = photo_.faces.empty() ? smoothAll(plan) : smoothFaces(plan);
    if (status == Status::kOk) status = check("the reduced passes");
    if (status != Status::kOk) return status;
    // Only the reduced result is read from here on.
    pipeline_.release(Target::kReduced1);
    pipeline_.release(Target::kReduced2);
  }
  Status status = prepareWrites(plan);
  if (status != Status::kOk) return status;

  if (input_.beauty) status = recombineAll(plan, written);
  // The mesh reads the photo only.
  pipeline_.release(Target::kReduced0);
  reduced_ = OwnedRows();
  if (status == Status::kOk && plan.mesh.count() > 0) status = meshAll(plan, written);
  if (status == Status::kOk && !input_.beauty && warp_ == nullptr) {
    // The whole-frame mesh leaves the picture opaque, as the whitening does.
    for (int y = 0; y < picture_.height; ++y) {
      for (int x = 0; x < picture_.width; ++x) picture_.at(x, y)[3] = 0xFF;
    }
    *written = true;
  }
  if (mirror && *written) mirror->keep();
  return status;
}

Status refusePlan(const PhotoLog& log, const PhotoPlan& plan, int width, int height, int maxSide) {
  if (plan.refusal == PlanRefusal::kTooManyTiles) {
    log.error("%dx%d would need more than %d tiles of at most %d", width, height, kMaxGridTiles,
              plan.tileSide);
  } else {
    log.error("%dx%d cannot be cut into tiles the GL can draw (largest texture %d)", width, height, maxSide);
  }
  return Status::kTooLarge;
}

// Pipeline owned for one call.
struct PipelineOwner {
  std::unique_ptr<PhotoPipeline> pipeline;
  ~PipelineOwner() {
    if (pipeline != nullptr) pipeline->destroy();
  }
};

}  // namespace

namespace {

// Where the confined faces draw and how far they move what they draw.
MeshGeometry warpGeometry(const FaceWarp::Drawing& warp, int width, int height) {
  MeshGeometry geometry;
  for (const FaceWarp::Triangles& face : warp.faces) {
    double minX = width, minY = height, maxX = 0.0, maxY = 0.0, movesX = 0.0, movesY = 0.0;
    for (std::size_t i = 0; i + 1 < face.drawn.size(); i += 2) {
      minX = std::min<double>(minX, face.drawn[i]);
      maxX = std::max<double>(maxX, face.drawn[i]);
      minY = std::min<double>(minY, face.drawn[i + 1]);
      maxY = std::max<double>(maxY, face.drawn[i + 1]);
      // Affine inside a triangle: the largest move is at a corner.
      movesX = std::max<double>(movesX, std::fabs(face.read[i] - face.drawn[i]));
      movesY = std::max<double>(movesY, std::fabs(face.read[i + 1] - face.drawn[i + 1]));
    }
    if (minX <= maxX)
      geometry = unite(geometry, boxGeometry(minX, minY, maxX, maxY, movesX, movesY, width, height));
  }
  for (const FaceWarp::Group& group : warp.groups) {
    geometry = unite(geometry, boxGeometry(group.x0, group.y0, group.x1, group.y1, group.reach, group.reach,
                                           width, height));
  }
  return geometry;
}

}  // namespace

Status renderPhoto(const Logger& logger, const PhotoRender& photo) {
  const PhotoLog log(logger, photo.callName);
  const int width = photo.width;
  const int height = photo.height;
  if (photo.flags < kFrameCopy || photo.flags > kFrameBeautyAndReshape) return Status::kBadFlag;
  const bool reshapes = photo.flags & kFrameReshape;
  const bool needsMesh = reshapes && photo.faceWarp == nullptr;
  const FaceWarp::Drawing drawing =
      reshapes && photo.faceWarp != nullptr ? photo.faceWarp->drawing() : FaceWarp::Drawing{};
  const bool drawsWarp = !drawing.empty();
  if ((needsMesh && (photo.meshPositions == nullptr || photo.meshTexCoords == nullptr))) {
    return Status::kBadFlag;
  }
  if (photo.pixels == nullptr || width <= 0 || height <= 0 ||
      photo.rowStride < static_cast<std::size_t>(width) * kBytesPerPixel) {
    log.error("no pixels to render (%dx%d, stride %zu)", width, height, photo.rowStride);
    return Status::kBadImage;
  }
  const PixelRows picture{photo.pixels, photo.rowStride, width, height};
  if (photo.flags == kFrameCopy ||
      (photo.flags == kFrameReshape && photo.faceWarp != nullptr && !drawsWarp)) {
    // A copy through the GPU is exact: only the mirror changes anything (as with confined faces
    // that move nothing).
    if (photo.mirror) mirrorRows(picture);
    return Status::kOk;
  }

  // Triangles with coordinates that are not finite draw nothing anywhere.
  std::array<float, 2 * gl::kMeshVertexCount> positions{}, texCoords{};
  if (needsMesh) {
    std::copy_n(photo.meshPositions, positions.size(), positions.begin());
    std::copy_n(photo.meshTexCoords, texCoords.size(), texCoords.begin());
    sanitizeMesh(positions.data(), texCoords.data(), gl::kMeshVertexCount);
  }

  OffscreenContext context(logger);
  if (context.create(kPbufferSide, kPbufferSide) != OffscreenStatus::Ready) {
    log.error("no offscreen context");
    return Status::kGlFailed;
  }
  PlanInput input;
  input.width = width;
  input.height = height;
  input.beauty = photo.flags & kFrameBeauty;
  input.mesh = needsMesh || drawsWarp;
  input.smoothing = smoothingGeometry(width, height, photo.blurRatio);
  if (needsMesh) {
    input.meshGeometry =
        meshGeometry(positions.data(), texCoords.data(), gl::kMeshVertexCount, width, height);
  } else if (drawsWarp) {
    input.meshGeometry = warpGeometry(drawing, width, height);
  }
  input.lookupBytes = static_cast<std::size_t>(std::max(0, photo.lookupWidth)) *
                      static_cast<std::size_t>(std::max(0, photo.lookupHeight)) * kBytesPerPixel;
  input.maxSide = maxTileSide(queryLimits());
  if (photo.lookupWidth > input.maxSide || photo.lookupHeight > input.maxSide || input.maxSide < kReduction) {
    log.error("the lookup image %dx%d does not fit the GL limits (%d)", photo.lookupWidth, photo.lookupHeight,
              input.maxSide);
    return Status::kGlFailed;
  }

  PipelineOwner owner;
  owner.pipeline = std::make_unique<PhotoPipeline>(logger);
  if (photo.adaptiveSkin != nullptr) owner.pipeline->setSkinLikelihood(*photo.adaptiveSkin);
  owner.pipeline->build();
  owner.pipeline->loadLookupTexture(photo.lookupWidth, photo.lookupHeight, photo.lookupPixels);
  Status status = glErrorStatus(log, "setup");
  if (status != Status::kOk || !owner.pipeline->programsReady()) {
    log.error("the pass programs are not usable");
    return Status::kGlFailed;
  }

  TileRenderer renderer(log, photo, *owner.pipeline, input, positions.data(), texCoords.data(),
                        drawsWarp ? &drawing : nullptr);
  renderer.planFaces();
  input.faceZones = renderer.faceZones();
  input.faceChains = renderer.faceChainAreas();
  PhotoPlan plan = planWithinBudget(input, photo.memoryBudget);
  if (!plan.drawable()) return refusePlan(log, plan, width, height, input.maxSide);
  if (plan.estimatedBytes > photo.memoryBudget) {
    log.info("a budget of %zu KiB is below what the smallest tiles need (%zu KiB)", photo.memoryBudget >> 10,
             plan.estimatedBytes >> 10);
  }
  for (;;) {
    log.info("%dx%d in %d tiles of at most %d (%d full %dx%d, %d reduced, %d mesh), %zu KiB", width, height,
             plan.tileCount(), plan.tileSide, plan.full.count(), plan.full.tileWidth, plan.full.tileHeight,
             plan.reduced.count(), plan.mesh.count(), plan.estimatedBytes >> 10);
    if (photo.planUsed != nullptr) *photo.planUsed = plan;
    bool written = false;
    status = renderer.run(plan, &written);
    if (status == Status::kOk) return status;
    if (written) {
      log.error("stopped after a part of the photo was written");
      return Status::kGlFailed;
    }
    if (status != Status::kTooLarge) return status;
    if (plan.tileSide <= std::min(input.maxSide, kMinTileSide)) {
      log.error("the GL refused memory even for tiles of %d pixels; the photo is untouched", plan.tileSide);
      return Status::kTooLarge;
    }
    const int used = std::min(plan.tileSide, std::max(width, height));
    const int side = std::max(std::min(input.maxSide, kMinTileSide),
                              static_cast<int>(used * kRetryShrink) / kReduction * kReduction);
    log.info("the GL refused tiles of %d pixels; trying %d", used, side);
    plan = planWithSide(input, side);
    if (!plan.drawable()) return refusePlan(log, plan, width, height, input.maxSide);
  }
}

}  // namespace velmora::photo
