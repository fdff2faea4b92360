// What the adaptive skin model costs a camera slot: frames of 720 x 1280 through drawFrame's pass
// sequence (flag 1, a face) with the classic model, the adaptive model reading its patches every
// frame and every kReadInterval frames, against a one-pass full-frame copy; the variants
// interleaved, each timed to glFinish. Run with LP_NUM_THREADS=2 on llvmpipe:
//   LP_NUM_THREADS=2 build/tools/skin_readback_bench [rounds]

#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "beauty/shaders.h"
#include "beauty/soften_filter.h"
#include "gl/gl_helpers.h"
#include "gl/gpu_image_filter.h"

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 1280;
// Even, so the two strength values that frame() alternates between occur equally often in a round.
constexpr int kFramesPerRound = 16;
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A face of 95 landmarks in the frame's middle: the bundled layout's proportions, eyes 200 apart.
std::vector<float> face() {
  // 95 points as x, y pairs in pixels, with y growing downwards.
  std::vector<float> p(190);
  auto set = [&](int i, float x, float y) {
    p[2 * i] = x;
    p[2 * i + 1] = y;
  };
  // Outline as a half ellipse from (130, 560) through the chin at (360, 880) to (590, 560).
  for (int i = 0; i <= 18; ++i) {
    const float a = 3.14159265f * i / 18.0f;
    set(i, 360 - 230 * std::cos(a), 560 + 320 * std::sin(a));
  }
  for (int i = 19; i <= 38; ++i) set(i, i < 29 ? 230 + 10 * (i - 19) : 390 + 10 * (i - 29), 500);
  for (int i = 39; i <= 50; ++i) set(i, 220 + 80 * (i - 39) / 11.0f, 560);
  for (int i = 51; i <= 62; ++i) set(i, 420 + 80 * (i - 51) / 11.0f, 560);
  // The whole range is first parked on one point, then the single points that need a place of
  // their own are set. The order matters: run afterwards, the loop would overwrite 66 and 71. The
  // mouth below is built the same way.
  for (int i = 63; i <= 74; ++i) set(i, 360, 650);
  set(66, 315, 700);
  set(71, 405, 700);
  for (int i = 75; i <= 94; ++i) set(i, 360, 790);
  set(75, 300, 790);
  set(81, 420, 790);
  set(78, 360, 775);
  set(84, 360, 810);
  return p;
}

// A steady clock never jumps back, so differences between two calls are valid durations.
double seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
  // The default is 10 rounds; atoi gives 0 for text that is no number, which is raised to 1 so
  // that the averages never divide by zero.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return 5;
  const EGLint configAttribs[] = {EGL_SURFACE_TYPE,
                                  EGL_PBUFFER_BIT,
                                  EGL_RENDERABLE_TYPE,
                                  EGL_OPENGL_ES2_BIT,
                                  EGL_RED_SIZE,
                                  8,
                                  EGL_GREEN_SIZE,
                                  8,
                                  EGL_BLUE_SIZE,
                                  8,
                                  EGL_ALPHA_SIZE,
                                  8,
                                  EGL_NONE};
  EGLConfig config;
  EGLint count = 0;
  // The call can succeed and still find no matching configuration, so the count is tested as well.
  if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1) return 5;
  // An off-screen surface of the frame's size stands in for a window; it is what framebuffer 0
  // refers to in frame().
  const EGLint surfaceAttribs[] = {EGL_WIDTH, kWidth, EGL_HEIGHT, kHeight, EGL_NONE};
  EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttribs);
  const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
  if (surface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT ||
      !eglMakeCurrent(display, surface, surface, context)) {
    return 5;
  }

  // A skin-coloured frame with noise.
  std::vector<unsigned char> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    const int n = static_cast<int>((i * 2654435761u) >> 28) - 8;
    pixels[i] = static_cast<unsigned char>(200 + n);
    pixels[i + 1] = static_cast<unsigned char>(150 + n);
    pixels[i + 2] = static_cast<unsigned char>(120 + n);
    pixels[i + 3] = 255;
  }
  const GLuint input = loadTexture(0, kWidth, kHeight, pixels.data());
  // All bytes are 128, so the table holds a single grey; the bench measures time and does not look
  // at the resulting colours.
  std::vector<unsigned char> lookup(512 * 512 * 4, 128);
  const std::vector<float> landmarks = face();

  // The order is relied on: names follows it, and variant - kClassic is the index into slots.
  enum Variant { kCopy, kClassic, kAdaptiveEvery, kAdaptiveInterval, kVariantCount };
  const char* names[kVariantCount] = {"full-frame copy (one pass)", "classic", "adaptive, read every frame",
                                      "adaptive, read every 8th frame"};
  // One filter per variant, so that each keeps its own model state and read count while the
  // variants take turns.
  SoftenFilter slots[3];
  for (SoftenFilter& slot : slots) {
    slot.onInit();
    slot.loadLookupTexture(512, 512, lookup.data());
    slot.setUseOES(false);
    slot.onOutputSizeChanged(kWidth, kHeight);
  }
  slots[1].skinModel().setModel(velmora::SkinModel::kAdaptive);
  slots[2].skinModel().setModel(velmora::SkinModel::kAdaptive);
  GPUImageFilter copy(kPlainVertexShader, kCopyFragmentShader);
  copy.onInit();

  double total[kVariantCount] = {};
  // Draws one frame of a variant. It sets the target and viewport first, so that every variant
  // starts alike whatever the one before left bound.
  auto frame = [&](int variant, int index) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, kWidth, kHeight);
    if (variant == kCopy) {
      copy.onDraw(static_cast<int>(input), kFullQuadPositions, kFullQuadTexCoords);
      return;
    }
    SoftenFilter& slot = slots[variant - kClassic];
    if (variant == kAdaptiveEvery) {
      // Forgetting the estimate makes the next frame read again, as a read every frame would.
      slot.skinModel().setModel(velmora::SkinModel::kClassic);
      slot.skinModel().setModel(velmora::SkinModel::kAdaptive);
    }
    // Called for the classic slot as well, so the cost of handing over the face is in all three
    // figures.
    slot.skinModel().setFace(landmarks.data(), kWidth, kHeight, false, false);
    // The last argument alternates between 0.25 and 0.2501, so successive frames of a round never
    // have identical parameters.
    slot.onDrawFrame(static_cast<int>(input), kFullQuadPositions, kFullQuadTexCoords, nullptr, nullptr,
                     kIdentity, 1, 0.8f, 0.3f, 0.25f + 0.0001f * (index % 2));
  };
  for (int variant = 0; variant < kVariantCount; ++variant) frame(variant, 0);  // warm-up
  // Waits for the warm-up draws to complete, so none of their work falls into the first timed
  // span.
  glFinish();
  for (int round = 0; round < rounds; ++round) {
    // Taking the variants in turn within each round spreads slow drifts of the machine's speed
    // over all of them.
    for (int variant = 0; variant < kVariantCount; ++variant) {
      const double start = seconds();
      for (int i = 0; i < kFramesPerRound; ++i) frame(variant, i);
      // Must come before the clock is read: GL calls may only queue work, which would otherwise be
      // charged to the next variant.
      glFinish();
      total[variant] += seconds() - start;
    }
  }
  // Frames per variant: 160 for 10 rounds, so a total of 0.8 s prints as 5.00 ms per frame.
  const double frames = static_cast<double>(rounds) * kFramesPerRound;
  std::printf("%d x %d, %d rounds of %d frames, variants interleaved\n", kWidth, kHeight, rounds,
              kFramesPerRound);
  for (int variant = 0; variant < kVariantCount; ++variant) {
    std::printf("%-32s %7.2f ms per frame  %5.2f x the copy  %5.3f x classic\n", names[variant],
                1000.0 * total[variant] / frames, total[variant] / total[kCopy],
                total[variant] / total[kClassic]);
  }
  // The counts include the warm-up frame, so 10 rounds mean 161 frames drawn by each slot.
  std::printf("patch reads: every frame %ld, every 8th %ld\n", slots[1].skinModel().readCount(),
              slots[2].skinModel().readCount());
  // GL objects are released while the context is still current; only then is it unbound and
  // destroyed.
  for (SoftenFilter& slot : slots) slot.onDestroy();
  copy.onDestroy();
  glDeleteTextures(1, &input);
  eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(display, context);
  eglDestroySurface(display, surface);
  eglTerminate(display);
  return 0;
}
