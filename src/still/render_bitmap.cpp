/*
 * Draws one still picture with the GPU and writes the result over the caller's pixels.
 * renderBitmap makes a private EGL context, checks the sizes against the GL limits, packs the rows
 * if they are padded, uploads them, runs the pipeline and reads the result back. Cleanup hangs on
 * three local objects whose declaration order matters: the GL objects go first, then the packed
 * copy, then the context that the GL deletes need. GL errors are collected after setup, drawing
 * and read-back, and a failure in one stage keeps the next from running.
 */
#include "still/render_bitmap.h"

#include <GLES2/gl2.h>

#include <cstring>
#include <new>

#include "gl/gl_helpers.h"
#include "jni/native_log.h"
#include "still/bitmap_beauty_pipeline.h"
#include "still/offscreen_context.h"

namespace {

constexpr int kBytesPerPixel = 4;

const float kQuadPositions[8] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
const float kQuadTexCoords[8] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
// Each u is 1 minus its value in kQuadTexCoords: corner (-1, -1) gets u = 1 instead of 0, which
// mirrors the picture left to right.
const float kMirroredQuadTexCoords[8] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
const float kIdentityMatrix[16] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                                   0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};

// Tears the offscreen context down on every way out.
struct OffscreenScope {
  ~OffscreenScope() { destroyOffscreenContext(); }
};

// A tightly packed copy of a padded picture, or a view of a packed one.
class PackedRows {
 public:
  PackedRows(uint8_t* pixels, size_t rowStride, int width, int height)
      : pixels_(pixels), rowStride_(rowStride), rowBytes_(static_cast<size_t>(width) * kBytesPerPixel),
        height_(height) {}
  ~PackedRows() { delete[] copy_; }
  PackedRows(const PackedRows&) = delete;
  PackedRows& operator=(const PackedRows&) = delete;

  // A picture 100 pixels wide has 400 bytes per row, so a stride of 400 is packed and a stride of
  // 416 is padded.
  bool padded() const { return rowStride_ != rowBytes_; }

  // The rows as one packed block (null when a copy was needed and could not be made).
  uint8_t* packed() {
    if (!padded()) {
      return pixels_;
    }
    // The copy is made once, so a later call returns the same block with whatever was written into
    // it since.
    if (copy_ == nullptr) {
      copy_ = new (std::nothrow) uint8_t[rowBytes_ * static_cast<size_t>(height_)];
      if (copy_ != nullptr) {
        for (int y = 0; y < height_; ++y) {
          std::memcpy(copy_ + rowBytes_ * y, pixels_ + rowStride_ * y, rowBytes_);
        }
      }
    }
    return copy_;
  }

  // Writes the packed block back into the padded rows.
  void storePacked() {
    // Without padding the packed block is the picture itself and nothing is left to copy.
    if (!padded() || copy_ == nullptr) {
      return;
    }
    // Copies rowBytes_ per row, so the padding at the row ends keeps its bytes.
    for (int y = 0; y < height_; ++y) {
      std::memcpy(pixels_ + rowStride_ * y, copy_ + rowBytes_ * y, rowBytes_);
    }
  }

 private:
  uint8_t* pixels_;
  size_t rowStride_;
  size_t rowBytes_;
  int height_;
  // The one block this class owns; pixels_ stays the caller's.
  uint8_t* copy_ = nullptr;
};

// Needs a current context, whose limits it asks for. The picture must fit as texture, renderbuffer
// and viewport, the lookup picture just as a texture.
int glLimitStatus(int width, int height, int lookupWidth, int lookupHeight) {
  GLint maxTexture = 0;
  GLint maxRenderbuffer = 0;
  GLint maxViewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport);
  // The limits start at 0, so without this check a failed query would pass for a picture that is
  // too large.
  if (glGetError() != GL_NO_ERROR) {
    return kDrawBitmapGlFailed;
  }
  if (width > maxTexture || height > maxTexture || width > maxRenderbuffer || height > maxRenderbuffer ||
      width > maxViewport[0] || height > maxViewport[1] || lookupWidth > maxTexture ||
      lookupHeight > maxTexture) {
    NATIVE_LOGE("drawBitmap: %dx%d exceeds the GL limits (texture %d, renderbuffer %d, viewport %dx%d)",
                width, height, maxTexture, maxRenderbuffer, maxViewport[0], maxViewport[1]);
    return kDrawBitmapTooLarge;
  }
  return kDrawBitmapDone;
}

// Collects the GL errors raised so far: out of memory means the picture is too large.
int glErrorStatus(const char* stage) {
  int status = kDrawBitmapDone;
  // glGetError may hold several flags and hands out one per call; one left behind would be blamed
  // on the next stage.
  for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
    NATIVE_LOGE("drawBitmap: GL error 0x%x during %s", error, stage);
    // Out of memory wins in either order: an invalid operation followed by out of memory ends as
    // kDrawBitmapTooLarge, and so does the reverse.
    if (error == GL_OUT_OF_MEMORY) {
      status = kDrawBitmapTooLarge;
    } else if (status == kDrawBitmapDone) {
      status = kDrawBitmapGlFailed;
    }
  }
  return status;
}

// Pipeline and input texture, owned for one call.
struct RenderObjects {
  BitmapBeautyPipeline* pipeline = nullptr;
  GLuint inputTexture = 0;
  ~RenderObjects() {
    // Null until renderBitmap has made the pipeline. The deletes here need the offscreen context
    // to be current still.
    if (pipeline != nullptr) {
      pipeline->onDestroy();
      delete pipeline;
    }
    if (inputTexture != 0) {
      glDeleteTextures(1, &inputTexture);
    }
  }
};

}  // namespace

int renderBitmap(uint8_t* pixels, size_t rowStride, const uint8_t* lookupPixels, const float* meshPositions,
                 const float* meshTexCoords, int flipX, int width, int height, int lookupWidth,
                 int lookupHeight, int flag, float softLevel, float whiteLevel, float ratioLevel,
                 const skin::SkinLikelihood* adaptiveSkin) {
  bool needsMesh = flag == 2 || flag == 3;
  // Checked before any EGL work, so a bad call leaves the thread's current context alone.
  if (flag < 0 || flag > 3 || (needsMesh && (meshPositions == nullptr || meshTexCoords == nullptr))) {
    return kDrawBitmapBadFlag;
  }
  OffscreenStatus context = createOffscreenContext(width, height);
  // Declared before the first return that follows, so a half-made context is taken down too.
  OffscreenScope contextScope;
  if (context != OffscreenStatus::Ready) {
    NATIVE_LOGE("drawBitmap: no offscreen context for %dx%d", width, height);
    return context == OffscreenStatus::TooLarge ? kDrawBitmapTooLarge : kDrawBitmapGlFailed;
  }
  int status = glLimitStatus(width, height, lookupWidth, lookupHeight);
  if (status != kDrawBitmapDone) {
    return status;
  }

  // OpenGL ES 2.0 has no row length setting for uploads or read-backs, so padded rows have to go
  // through a packed block.
  PackedRows rows(pixels, rowStride, width, height);
  uint8_t* packed = rows.packed();
  if (packed == nullptr) {
    NATIVE_LOGE("drawBitmap: no memory for a %dx%d copy", width, height);
    return kDrawBitmapTooLarge;
  }

  RenderObjects objects;
  objects.inputTexture = loadTexture(0, width, height, packed);
  const float* texCoords = flipX == 1 ? kMirroredQuadTexCoords : kQuadTexCoords;

  objects.pipeline = new BitmapBeautyPipeline();
  if (adaptiveSkin != nullptr) objects.pipeline->setSkinLikelihood(*adaptiveSkin);
  objects.pipeline->onInit();
  objects.pipeline->onOutputSizeChanged(width, height);
  objects.pipeline->loadLookupTexture(lookupWidth, lookupHeight, lookupPixels);
  status = glErrorStatus("setup");
  if (status != kDrawBitmapDone) {
    return status;
  }
  // A program that fails to link or an incomplete framebuffer raises no GL error by itself, so
  // glErrorStatus cannot stand in for this check.
  if (!objects.pipeline->programsReady() || !objects.pipeline->framebuffersComplete()) {
    NATIVE_LOGE("drawBitmap: the pass programs or framebuffers are not usable");
    return kDrawBitmapGlFailed;
  }

  objects.pipeline->onDrawBitmap(objects.inputTexture, kQuadPositions, texCoords, meshPositions, meshTexCoords,
                                 kIdentityMatrix, flag, softLevel, whiteLevel, ratioLevel);
  status = glErrorStatus("drawing");
  if (status != kDrawBitmapDone) {
    return status;
  }
  // The passes are clean, so the read-back is the only write into the picture.
  glPixelStorei(GL_PACK_ALIGNMENT, kBytesPerPixel);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, packed);
  status = glErrorStatus("read-back");
  if (status != kDrawBitmapDone) {
    return status;
  }
  // Padded pictures are written here, after the read-back has reported no error; for packed ones
  // glReadPixels has already filled the picture.
  rows.storePacked();
  return kDrawBitmapDone;
}
