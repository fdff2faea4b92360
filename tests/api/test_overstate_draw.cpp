#include <android/log.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host/log_capture.h"
#include "overstate_draw_support.h"

// drawOverstateFrame on the portrait: level 0 leaves the picture as it is, level 1 shrinks the eye
// rings and turns the lower ring pairs, measured with dots on the landmarks.
namespace {

using namespace overstatetest;

class OverstateDraw : public ReshapeDrawTest {
 protected:
  void saveBeforeAfter(const char* name, float level) {
    const Image after = drawOverstate(portrait, 2, level, &landmarks);
    testsupport::savePng(testsupport::outputPath(name),
                         sideBySide(faceCrop(portrait, landmarks), faceCrop(after, landmarks)));
  }
};

TEST_F(OverstateDraw, LevelZeroReproducesTheInput) {
  const Image out = drawOverstate(portrait, 2, 0.0f, &landmarks);
  const stillmodel::Difference d = stillmodel::compare(portrait, out, 1, false);
  EXPECT_LE(d.maxAbs, 1) << "mean " << d.meanAbs << ", pixels over 1: " << d.pixelsOver;
}

struct Expected {
  int point;
  Spot at;
};

// The portrait's landmarks enlarged three times about the middle of the frame: the caricature
// commutes with such a change of scale, and the eye and lip rings get far enough apart to be measured.
std::vector<float> enlargedFace(const std::vector<float>& landmarks) {
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  for (size_t i = 0; i < landmarks.size(); i += 2) {
    x0 = std::min<double>(x0, landmarks[i]), x1 = std::max<double>(x1, landmarks[i]);
    y0 = std::min<double>(y0, landmarks[i + 1]), y1 = std::max<double>(y1, landmarks[i + 1]);
  }
  std::vector<float> out(landmarks.size());
  for (size_t i = 0; i < landmarks.size(); i += 2) {
    out[i] = static_cast<float>(kFrame / 2 + 3 * (landmarks[i] - (x0 + x1) / 2));
    out[i + 1] = static_cast<float>(kFrame / 2 + 3 * (landmarks[i + 1] - (y0 + y1) / 2));
  }
  return out;
}

TEST_F(OverstateDraw, EyeRingsShrinkAndLowerPairsTurn) {
  const std::vector<float> face = enlargedFace(landmarks);
  const float* p = face.data();
  for (float level : {1.0f, -1.0f}) {
    SCOPED_TRACE(level);
    std::vector<Expected> expected;
    // Eye rings: every point to 1 - 0.4 level of its distance from the ring centre.
    const int rings[2][6] = {{42, 48, 39, 45, 42, 48}, {54, 60, 51, 57, 54, 60}};
    for (const auto& ring : rings) {
      const Spot centre = midpointOf(pointOf(p, ring[0]), pointOf(p, ring[1]));
      for (int k = 0; k < 4; ++k) {
        const Spot q = pointOf(p, ring[k]);
        const double keep = 1.0 - 0.4 * level;
        expected.push_back(
            {ring[k], {centre.x + keep * (q.x - centre.x), centre.y + keep * (q.y - centre.y), true}});
      }
    }
    // Lower ring pairs that are not lifted: spread apart by 0.1 level of their difference, then
    // turned about the midpoint of 89 and 93, the first by -10 level degrees, the second by +10.
    const Spot k = midpointOf(pointOf(p, 89), pointOf(p, 93));
    auto turned = [&](Spot q, double degrees) {
      const double a = degrees * M_PI / 180.0, dx = q.x - k.x, dy = q.y - k.y;
      return Spot{k.x + dx * std::cos(a) - dy * std::sin(a), k.y + dx * std::sin(a) + dy * std::cos(a), true};
    };
    for (const auto& pair : {std::pair<int, int>{75, 81}, std::pair<int, int>{87, 91}}) {
      const Spot a = pointOf(p, pair.first), b = pointOf(p, pair.second);
      const double dx = 0.1 * level * (b.x - a.x), dy = 0.1 * level * (b.y - a.y);
      expected.push_back({pair.first, turned({a.x - dx, a.y - dy, true}, -10.0 * level)});
      expected.push_back({pair.second, turned({b.x + dx, b.y + dy, true}, 10.0 * level)});
    }

    // One dot per draw: neighbouring landmarks are still only a few pixels apart.
    std::vector<Spot> after, targets;
    for (const Expected& e : expected) {
      const Image out = drawOverstate(dotImage({pointOf(p, e.point)}), 2, level, &face);
      after.push_back(findDot(out, e.at.x, e.at.y));
      targets.push_back(e.at);
    }
    // A dot on a vertex straddles triangles that scale differently (0.6 inside the ring), which
    // pulls its centre by up to a third of a pixel; the moves themselves are 5 to 15 pixels.
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_TRUE(after[i].found) << "dot " << expected[i].point;
      EXPECT_NEAR(targets[i].x, after[i].x, 0.45) << "dot " << expected[i].point;
      EXPECT_NEAR(targets[i].y, after[i].y, 0.45) << "dot " << expected[i].point;
      EXPECT_GT(distanceOf(pointOf(p, expected[i].point), targets[i]), 3.0) << "dot " << expected[i].point;
    }
    const double lids = distanceOf(after[0], after[1]) / distanceOf(pointOf(p, 42), pointOf(p, 48));
    std::printf("level %.0f: lids 42/48 x%.3f (maths %.1f)\n", level, lids, 1.0 - 0.4 * level);
    EXPECT_NEAR(1.0 - 0.4 * level, lids, 0.04);
  }
  saveBeforeAfter("overstate_level_1_before_after.png", 1.0f);
  saveBeforeAfter("overstate_level_-1_before_after.png", -1.0f);
}

TEST_F(OverstateDraw, FlagsWithoutLandmarksDrawWithoutTheMesh) {
  const Image copy = drawOverstate(portrait, 0, 1.0f, nullptr);
  EXPECT_LE(stillmodel::compare(portrait, copy, 1, false).maxAbs, 1);
  // Flag 0 and 1 never look at the landmarks, even a short array.
  const std::vector<float> shortPoints(20, 3.0f);
  EXPECT_EQ(0, stillmodel::compare(copy, drawOverstate(portrait, 0, 1.0f, &shortPoints), 0, true).maxAbs);
  // Flag 2 without landmarks is flag 0; flag 3 is flag 1.
  EXPECT_EQ(0, stillmodel::compare(copy, drawOverstate(portrait, 2, 1.0f, nullptr), 0, true).maxAbs);
  const Image smooth = drawOverstate(portrait, 1, 1.0f, nullptr, 0.8f, 0.5f);
  EXPECT_GT(stillmodel::compare(smooth, copy, 2, false).pixelsOver, 1000);
  EXPECT_EQ(
      0, stillmodel::compare(smooth, drawOverstate(portrait, 3, 1.0f, nullptr, 0.8f, 0.5f), 0, true).maxAbs);
}

std::vector<std::string> engineLines(const std::vector<host::LogMessage>& all, int priority) {
  std::vector<std::string> out;
  for (const auto& m : all) {
    if (m.tag == "Tavo_Native" && m.priority == priority) out.push_back(m.text);
  }
  return out;
}

TEST_F(OverstateDraw, BadCallsAnswerAndLogAsDrawFrameDoes) {
  useTarget(16, 16);
  const std::vector<float> quad(kQuad, kQuad + 8);
  auto call = [&](jint handle, jint rotate, const std::vector<float>& verx, const std::vector<float>& frag) {
    jobject jVerx = testjvm::floatBuffer(verx);
    jobject jFrag = testjvm::floatBuffer(frag);
    jfloatArray matrix = testjvm::floatArray(std::vector<float>(kIdentity, kIdentity + 16));
    jfloatArray points = testjvm::floatArray(landmarks);
    const jint r = callInt(
        "drawOverstateFrame", "(IIIIIIIIIILjava/nio/FloatBuffer;Ljava/nio/FloatBuffer;[F[FFFFF)I", handle,
        1280, 720, rotate, 0, 1, 24, 24, 2, 0, jVerx, jFrag, matrix, points, 0.5f, 0.25f, 0.75f, 1.5f);
    for (jobject ref : {jVerx, jFrag, static_cast<jobject>(matrix), static_cast<jobject>(points)}) {
      env->DeleteLocalRef(ref);
    }
    return r;
  };
  struct Case {
    const char* name;
    jint handle;
    bool empty;
    jint result;
    const char* error;
  } cases[] = {
      {"negative handle", -1, false, -2, "faceLum_makeup_draw_overstate return -2"},
      {"free slot", 3, false, -2, "faceLum_makeup_draw_overstate return -2"},
      {"beyond the table", 10, false, -2, "faceLum_makeup_draw_overstate return -2"},
      {"both buffers empty", 0, true, -1,
       "faceLum_makeup_draw_overstate jVerxLength=0, jFragLength=0 return -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::startLogCapture();
    const std::vector<float> buffer = c.empty ? std::vector<float>{} : quad;
    EXPECT_EQ(c.result, call(c.handle, 0, buffer, buffer));
    const std::vector<std::string> errors = engineLines(host::stopLogCapture(), ANDROID_LOG_ERROR);
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(c.error, errors[0]);
  }
  // The trace shows the sizes as received, before the rotation exchange.
  host::startLogCapture();
  EXPECT_EQ(0, call(0, 1, quad, quad));
  const std::vector<std::string> trace = engineLines(host::stopLogCapture(), ANDROID_LOG_DEBUG);
  ASSERT_EQ(1u, trace.size());
  EXPECT_EQ(
      "faceLum_makeup_draw_overstate handle=0, inWidth=1280, inHeight=720, rotate=1, flipX=0, flipY=1, "
      "outWidth=24, outHeight=24, flag=2, textID=0, softLevel = 0.500000,whiteLevel = 0.250000, "
      "overstateLevel = "
      "0.750000, ratioLevel = 1.500000",
      trace[0]);
}

}  // namespace
