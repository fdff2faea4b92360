#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "draw_bitmap_support.h"
#include "gl_context.h"
#include "gl_object_counts.h"
#include "jvm.h"
#include "still_model.h"

namespace drawbitmaptest {
namespace {

ObjectCounts& counts = glObjectCounts();

long residentBytes();

#if defined(__SANITIZE_ADDRESS__)
// Freed blocks sit in the sanitizer's quarantine and keep the resident size growing; the
// allocator's count of live bytes is the measure there.
constexpr const char* kMemoryMeasure = "live heap";
extern "C" size_t __sanitizer_get_current_allocated_bytes();
long memoryInUse() { return static_cast<long>(__sanitizer_get_current_allocated_bytes()); }
#else
constexpr const char* kMemoryMeasure = "resident";
long memoryInUse() { return residentBytes(); }
#endif

long residentBytes() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * sysconf(_SC_PAGESIZE);
}

struct Snapshot {
  long contexts, surfaces, textures, framebuffers, programs, terminations;
};

Snapshot liveObjects() {
  return {counts.contextsMade - counts.contextsFreed, counts.surfacesMade - counts.surfacesFreed,
          counts.texturesMade - counts.texturesFreed, counts.framebuffersMade - counts.framebuffersFreed,
          counts.programsMade - counts.programsFreed, counts.terminations.load()};
}

TEST(DrawBitmapResources, NothingSurvivesACallOverHundredsOfCalls) {
  ASSERT_TRUE(testjvm::loadVelmora());
  Api api;
  testgl::GlContext app;  // the app's context, on the same display, keeps the display up
  ASSERT_TRUE(app.ok());
  Image lut = stillmodel::identityLookup();
  jobject lutBitmap = bitmapOf(lut);
  jint slot = api.init(lutBitmap, lut.width, lut.height);
  ASSERT_GE(slot, 0);
  JNIEnv* env = testjvm::env();
  env->DeleteLocalRef(lutBitmap);

  Image portrait = testsupport::loadPng(testsupport::assetPath("portrait.png"));
  std::vector<float> landmarks = portraitLandmarks();
  ASSERT_EQ(landmarks.size(), 190u);
  jobject bitmap = bitmapOf(portrait);
  jfloatArray points = testjvm::floatArray(landmarks);
  DrawArgs args;
  args.width = portrait.width;
  args.height = portrait.height;
  args.pointFlipY = 1;
  args.levels = {0.5f, 0.5f, 0.5f, 0.5f, 0.45f};
  api.setLogable(false);  // a trace line per call would only fill the capture

  auto runCalls = [&](int calls) {
    for (int i = 0; i < calls; ++i) {
      args.flag = i % 4;
      ASSERT_EQ(api.drawBitmap(bitmap, args, points), 0) << "call " << i;
      ASSERT_EQ(eglGetCurrentContext(), app.context()) << "call " << i;
    }
  };
  runCalls(20);  // warm-up: driver caches, JIT
  const Snapshot before = liveObjects();
  const long residentBefore = memoryInUse();
  const long contextsBefore = counts.contextsMade;
  constexpr int kCalls = 240;
  runCalls(kCalls);
  const Snapshot after = liveObjects();
  const long residentAfter = memoryInUse();

  // Flag 0 only mirrors or keeps the pixels, which needs no GL.
  EXPECT_EQ(counts.contextsMade - contextsBefore, kCalls * 3 / 4) << "one context per call that draws";
  EXPECT_EQ(after.contexts, before.contexts);
  EXPECT_EQ(after.surfaces, before.surfaces);
  EXPECT_EQ(after.textures, before.textures);
  EXPECT_EQ(after.framebuffers, before.framebuffers);
  EXPECT_EQ(after.programs, before.programs);
  EXPECT_EQ(after.terminations, before.terminations) << "the app's display stays initialized";
  // Slack for allocator and driver noise; one leaked set of pass textures of the 512 x 512
  // picture per call would be ~9 MB a call.
  constexpr long kSlackBytes = 16L << 20;
  EXPECT_LT(residentAfter - residentBefore, kSlackBytes)
      << kMemoryMeasure << " " << residentBefore / 1024 << " KiB -> " << residentAfter / 1024 << " KiB";
  std::printf("%s memory after warm-up %ld KiB, after %d more calls %ld KiB (resident now %ld KiB)\n",
              kMemoryMeasure, residentBefore / 1024, kCalls, residentAfter / 1024, residentBytes() / 1024);

  api.setLogable(true);
  env->DeleteLocalRef(bitmap);
  env->DeleteLocalRef(points);
  api.release(slot);
}

}  // namespace
}  // namespace drawbitmaptest
