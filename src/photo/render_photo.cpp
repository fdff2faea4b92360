#include "photo/render_photo.h"

#include <GLES2/gl2.h>

#include <cstring>
#include <memory>
#include <new>

#include "gl/gl_helpers.h"
#include "log/logger.h"
#include "photo/offscreen_context.h"
#include "photo/photo_pipeline.h"

namespace velmora::photo {

namespace {

constexpr int kBytesPerPixel = 4;

const float kQuadPositions[8] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
const float kQuadTexCoords[8] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
const float kMirroredQuadTexCoords[8] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
const float kIdentityMatrix[16] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                                   0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};

// A tightly packed copy of a padded picture, or a view of a packed one.
class PackedRows {
 public:
  PackedRows(uint8_t* pixels, size_t rowStride, int width, int height)
      : pixels_(pixels),
        rowStride_(rowStride),
        rowBytes_(static_cast<size_t>(width) * kBytesPerPixel),
        height_(height) {}
  ~PackedRows() = default;
  PackedRows(const PackedRows&) = delete;
  PackedRows& operator=(const PackedRows&) = delete;

  bool padded() const { return rowStride_ != rowBytes_; }

  // The rows as one packed block (null when a copy was needed and could not be made).
  uint8_t* packed() {
    if (!padded()) {
      return pixels_;
    }
    if (copy_ == nullptr) {
      copy_.reset(new (std::nothrow) uint8_t[rowBytes_ * static_cast<size_t>(height_)]);
      if (copy_ != nullptr) {
        for (int y = 0; y < height_; ++y) {
          std::memcpy(copy_.get() + rowBytes_ * y, pixels_ + rowStride_ * y, rowBytes_);
        }
      }
    }
    return copy_.get();
  }

  // Writes the packed block back into the padded rows.
  void storePacked() {
    if (!padded() || copy_ == nullptr) {
      return;
    }
    for (int y = 0; y < height_; ++y) {
      std::memcpy(pixels_ + rowStride_ * y, copy_.get() + rowBytes_ * y, rowBytes_);
    }
  }

 private:
  uint8_t* pixels_;
  size_t rowStride_;
  size_t rowBytes_;
  int height_;
  std::unique_ptr<uint8_t[]> copy_;
};

Status glLimitStatus(const Logger& log, int width, int height, int lookupWidth, int lookupHeight) {
  GLint maxTexture = 0;
  GLint maxRenderbuffer = 0;
  GLint maxViewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport);
  if (glGetError() != GL_NO_ERROR) {
    return Status::kGlFailed;
  }
  if (width > maxTexture || height > maxTexture || width > maxRenderbuffer || height > maxRenderbuffer ||
      width > maxViewport[0] || height > maxViewport[1] || lookupWidth > maxTexture ||
      lookupHeight > maxTexture) {
    log.error("drawBitmap: %dx%d exceeds the GL limits (texture %d, renderbuffer %d, viewport %dx%d)", width,
              height, maxTexture, maxRenderbuffer, maxViewport[0], maxViewport[1]);
    return Status::kTooLarge;
  }
  return Status::kOk;
}

// Collects the GL errors raised so far: out of memory means the picture is too large.
Status glErrorStatus(const Logger& log, const char* stage) {
  Status status = Status::kOk;
  for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
    log.error("drawBitmap: GL error 0x%x during %s", error, stage);
    if (error == GL_OUT_OF_MEMORY) {
      status = Status::kTooLarge;
    } else if (status == Status::kOk) {
      status = Status::kGlFailed;
    }
  }
  return status;
}

// Pipeline and input texture, owned for one call.
struct RenderObjects {
  std::unique_ptr<PhotoPipeline> pipeline;
  GLuint inputTexture = 0;
  ~RenderObjects() {
    if (pipeline != nullptr) {
      pipeline->destroy();
    }
    if (inputTexture != 0) {
      glDeleteTextures(1, &inputTexture);
    }
  }
};

}  // namespace

Status renderPhoto(const Logger& log, const PhotoRender& photo) {
  const int width = photo.width;
  const int height = photo.height;
  const bool needsMesh = photo.flag == 2 || photo.flag == 3;
  if (photo.flag < 0 || photo.flag > 3 ||
      (needsMesh && (photo.meshPositions == nullptr || photo.meshTexCoords == nullptr))) {
    return Status::kBadFlag;
  }
  OffscreenContext context(log);
  const OffscreenStatus made = context.create(width, height);
  if (made != OffscreenStatus::Ready) {
    log.error("drawBitmap: no offscreen context for %dx%d", width, height);
    return made == OffscreenStatus::TooLarge ? Status::kTooLarge : Status::kGlFailed;
  }
  Status status = glLimitStatus(log, width, height, photo.lookupWidth, photo.lookupHeight);
  if (status != Status::kOk) {
    return status;
  }

  PackedRows rows(photo.pixels, photo.rowStride, width, height);
  uint8_t* packed = rows.packed();
  if (packed == nullptr) {
    log.error("drawBitmap: no memory for a %dx%d copy", width, height);
    return Status::kTooLarge;
  }

  RenderObjects objects;
  objects.inputTexture = gl::loadTexture(0, width, height, packed);
  const float* texCoords = photo.flipX == 1 ? kMirroredQuadTexCoords : kQuadTexCoords;

  objects.pipeline = std::make_unique<PhotoPipeline>(log);
  if (photo.adaptiveSkin != nullptr) objects.pipeline->setSkinLikelihood(*photo.adaptiveSkin);
  objects.pipeline->build();
  objects.pipeline->resize(width, height);
  objects.pipeline->loadLookupTexture(photo.lookupWidth, photo.lookupHeight, photo.lookupPixels);
  status = glErrorStatus(log, "setup");
  if (status != Status::kOk) {
    return status;
  }
  if (!objects.pipeline->programsReady() || !objects.pipeline->framebuffersComplete()) {
    log.error("drawBitmap: the pass programs or framebuffers are not usable");
    return Status::kGlFailed;
  }

  objects.pipeline->draw(objects.inputTexture, kQuadPositions, texCoords, photo.meshPositions,
                         photo.meshTexCoords, kIdentityMatrix, photo.flag, photo.softLevel, photo.whiteLevel,
                         photo.ratioLevel);
  status = glErrorStatus(log, "drawing");
  if (status != Status::kOk) {
    return status;
  }
  // The passes are clean, so the read-back is the only write into the picture.
  glPixelStorei(GL_PACK_ALIGNMENT, kBytesPerPixel);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, packed);
  status = glErrorStatus(log, "read-back");
  if (status != Status::kOk) {
    return status;
  }
  rows.storePacked();
  return Status::kOk;
}

}  // namespace velmora::photo
