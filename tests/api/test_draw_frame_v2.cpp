#include <android/log.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "beauty/border_fade.h"
#include "host/log_capture.h"
#include "overstate_draw_support.h"
#include "reshape/region_reshaper.h"
#include "shape/point_file.h"
#include "shape/shape_files.h"

// drawFrameV2 on the portrait: what each region level and the eye bulge do to the picture,
// measured with dots placed on landmarks, and the shape transfer towards a loaded face.
namespace {

using namespace overstatetest;
using namespace velmora::mesh;
using namespace velmora::shape;

// Where the region reshape puts the 100 points of these landmarks at these levels, with a model
// and face loaded from the given files: the engine's own reshape, run here for the dots to be
// looked for; the pictures show whether the draw took the frame there.
std::vector<float> reshapedPoints(const std::vector<float>& landmarks, const V2Levels& levels,
                                  const std::string& modelPath = "", const std::string& facePath = "") {
  velmora::reshape::RegionReshaper reshaper;
  if (!modelPath.empty()) {
    EXPECT_EQ(PointFileStatus::Complete, loadShapeModelFile(reshaper.model, modelPath.c_str()));
  }
  if (!facePath.empty()) {
    EXPECT_EQ(PointFileStatus::Complete, loadShapeFaceFile(reshaper.face, facePath.c_str()));
  }
  reshaper.mesh.init(kFrame, kFrame, false, false);
  reshaper.mesh.setLandmarks(landmarks.data());
  reshaper.reshapeFrame(levels.sl, levels.xl, levels.sb, levels.tb);
  return {reshaper.mesh.livePoints, reshaper.mesh.livePoints + kMeshPointFloats};
}

// The landmarks completed as the reshape completes them (point 95 is the forehead point).
std::vector<float> completed(const std::vector<float>& landmarks) {
  std::vector<float> p(kMeshPointFloats, 0.0f);
  std::copy(landmarks.begin(), landmarks.end(), p.begin());
  completeMeshPoints(p.data(), MeshCompletion::Reference);
  return p;
}

// Where the frame shows a point the mesh takes from `base` to `live`: within the band along the
// frame's border the mesh's move fades out, so there the point goes only part of the way.
Spot shownAt(const Spot& base, const Spot& live) {
  const double band = velmora::beauty::borderFadeBand(kFrame, kFrame);
  Spot p = live;
  for (int k = 0; k < 64; ++k) {
    const double nearest = std::min({p.x - 0.5, kFrame - 0.5 - p.x, p.y - 0.5, kFrame - 0.5 - p.y});
    const double w = std::clamp(nearest / band, 0.0, 1.0);
    p.x = base.x + w * (live.x - base.x);
    p.y = base.y + w * (live.y - base.y);
  }
  p.found = true;
  return p;
}

// Balance of the outline ends about the midpoint of 63 and 74, which scales the slimming.
double outlineBalance(const std::vector<float>& p) {
  const Spot c = midpointOf(pointOf(p.data(), 63), pointOf(p.data(), 74));
  const double a = distanceOf(pointOf(p.data(), 0), c), b = distanceOf(pointOf(p.data(), 18), c);
  return std::min(a, b) / std::max(a, b);
}

class DrawFrameV2Portrait : public ReshapeDrawTest {
 protected:
  // Draws dots on the given points at level 0 and at `levels`; returns the spots found after,
  // searched around where the engine's live points say they went, and checks both draws.
  struct Moved {
    std::vector<Spot> before, after;
  };
  Moved moveDots(const std::vector<int>& which, const V2Levels& levels) {
    const std::vector<float> points = completed(landmarks);
    std::vector<Spot> dots;
    for (int i : which) dots.push_back(pointOf(points.data(), i));
    const Image picture = dotImage(dots);
    Moved m;
    m.before = locate(drawV2(picture, V2Levels{}, &landmarks), dots);
    for (size_t k = 0; k < dots.size(); ++k) {
      EXPECT_NEAR(dots[k].x, m.before[k].x, 0.15) << "dot " << which[k] << " undeformed";
      EXPECT_NEAR(dots[k].y, m.before[k].y, 0.15) << "dot " << which[k] << " undeformed";
    }
    const Image out = drawV2(picture, levels, &landmarks);
    const std::vector<float> reshaped = reshapedPoints(landmarks, levels);
    std::vector<Spot> live;
    for (int i : which) live.push_back(shownAt(pointOf(points.data(), i), pointOf(reshaped.data(), i)));
    m.after = locate(out, live);
    for (size_t k = 0; k < dots.size(); ++k) {
      EXPECT_TRUE(m.after[k].found) << "dot " << which[k];
      EXPECT_NEAR(live[k].x, m.after[k].x, 0.25) << "dot " << which[k] << " drawn off its live point";
      EXPECT_NEAR(live[k].y, m.after[k].y, 0.25) << "dot " << which[k] << " drawn off its live point";
    }
    return m;
  }

  void saveBeforeAfter(const char* name, const V2Levels& levels, bool mirrored = false) {
    const Image before = drawV2(portrait, V2Levels{}, &landmarks, mirrored);
    const Image after = drawV2(portrait, levels, &landmarks, mirrored);
    testsupport::savePng(testsupport::outputPath(name),
                         sideBySide(faceCrop(before, landmarks), faceCrop(after, landmarks)));
  }
};

TEST_F(DrawFrameV2Portrait, LevelsZeroReproduceTheInput) {
  for (const std::vector<float>* points : {static_cast<const std::vector<float>*>(&landmarks),
                                           static_cast<const std::vector<float>*>(nullptr)}) {
    for (bool mirrored : {false, true}) {
      const Image out = drawV2(portrait, V2Levels{}, points, mirrored);
      const stillmodel::Difference d = stillmodel::compare(portrait, out, 1, false);
      EXPECT_LE(d.maxAbs, 1) << (points ? "mesh" : "no face") << (mirrored ? ", mirrored" : "") << ": mean "
                             << d.meanAbs << ", pixels over 1: " << d.pixelsOver;
    }
  }
}

struct RegionCase {
  const char* name;
  V2Levels levels;
  std::vector<int> dots;
  const char* image;
};

TEST_F(DrawFrameV2Portrait, EachRegionLevelMovesItsOwnPoints) {
  const FaceAxes axes(landmarks);
  const double r = outlineBalance(landmarks);
  std::printf("outline balance r = %.4f\n", r);
  V2Levels sl, xl, sb, tb;
  sl.sl = 1.0f;
  xl.xl = 1.0f;
  sb.sb = 1.0f;
  tb.tb = 1.0f;

  // slLevel: the outline narrows along the face frame, most at the chin, and not across it.
  {
    const Moved m = moveDots({1, 17, 8, 10, 4, 14}, sl);
    auto alongRatio = [&](int a, int b) {
      return (axes.along(m.after[b]) - axes.along(m.after[a])) /
             (axes.along(m.before[b]) - axes.along(m.before[a]));
    };
    std::printf("sl: 1/17 x%.4f, 4/14 x%.4f, 8/10 x%.4f\n", alongRatio(0, 1), alongRatio(4, 5),
                alongRatio(2, 3));
    EXPECT_NEAR(1.0 - 0.03 * r, alongRatio(0, 1), 0.004);
    EXPECT_NEAR(1.0 - 3 * 0.022 * r, alongRatio(4, 5), 0.004);
    EXPECT_NEAR(1.0 - 0.3 * r, alongRatio(2, 3), 0.01);
    EXPECT_NEAR(axes.across(m.before[2]), axes.across(m.after[2]), 0.2);
  }
  // xlLevel: the chin comes towards the line through the outline ends by 15 %, those ends stay.
  {
    const Moved m = moveDots({9, 0, 18}, xl);
    const double chin = axes.across(m.after[0]) / axes.across(m.before[0]);
    std::printf("xl: chin distance from the outline axis x%.4f\n", chin);
    EXPECT_NEAR(0.85, chin, 0.005);
    EXPECT_NEAR(m.before[1].x, m.after[1].x, 0.15);
    EXPECT_NEAR(m.before[2].y, m.after[2].y, 0.15);
  }
  // sbLevel: the central chain narrows along the frame by 15 %.
  {
    const Moved m = moveDots({66, 71}, sb);
    const double ratio = (axes.along(m.after[1]) - axes.along(m.after[0])) /
                         (axes.along(m.before[1]) - axes.along(m.before[0]));
    std::printf("sb: central pair 66/71 x%.4f\n", ratio);
    EXPECT_NEAR(0.85, ratio, 0.01);
  }
  // tbLevel: the forehead point moves away from the outline axis by 1.025^6; this one lies in
  // the band along the frame's top, where the move fades out, and goes its share of the way.
  {
    const Moved m = moveDots({95}, tb);
    const double ratio = axes.across(m.after[0]) / axes.across(m.before[0]);
    const Spot base = pointOf(completed(landmarks).data(), 95);
    const Spot live = pointOf(reshapedPoints(landmarks, tb).data(), 95);
    const double across = axes.across(base);
    const double whole = axes.across(live) / across, shown = axes.across(shownAt(base, live)) / across;
    std::printf("tb: forehead point distance from the outline axis x%.4f, x%.4f unfaded (%.1f px before)\n",
                ratio, whole, across);
    EXPECT_NEAR(std::pow(1.025, 6), whole, 0.005);
    EXPECT_NEAR(shown, ratio, 0.005);
    EXPECT_LT(shown, whole);
  }

  saveBeforeAfter("v2_slLevel_1_before_after.png", sl);
  saveBeforeAfter("v2_xlLevel_1_before_after.png", xl);
  saveBeforeAfter("v2_sbLevel_1_before_after.png", sb);
  tb.tb = 4.0f;  // at 1 the forehead moves too little to be seen
  saveBeforeAfter("v2_tbLevel_4_before_after.png", tb);
}

TEST_F(DrawFrameV2Portrait, BulgeMagnifiesInsideEachEyeRadiusOnly) {
  const float* p = landmarks.data();
  struct Eye {
    Spot centre;
    double radius;  // landmark pixels
  } eyes[2];
  const int eyePoints[2][3] = {{42, 48, 45}, {54, 60, 51}};
  for (int e = 0; e < 2; ++e) {
    eyes[e].centre = midpointOf(pointOf(p, eyePoints[e][0]), pointOf(p, eyePoints[e][1]));
    eyes[e].radius = 1.5 * distanceOf(eyes[e].centre, pointOf(p, eyePoints[e][2]));
    std::printf("eye %d: centre (%.1f, %.1f), bulge radius %.2f px\n", e, eyes[e].centre.x, eyes[e].centre.y,
                eyes[e].radius);
  }
  V2Levels bulge;
  bulge.bulge = 0.5f;
  // A dot at distance d inside the radius R shows at d' with d' (1 - s (1 - d'/R)) = d.
  auto shown = [&](double d, double radius) {
    const double s = bulge.bulge;
    const double a = s / radius, b = 1.0 - s;
    return (-b + std::sqrt(b * b + 4 * a * d)) / (2 * a);
  };
  for (const Eye& eye : eyes) {
    std::vector<Spot> dots;
    const double inner = 0.5 * eye.radius, outer = 1.6 * eye.radius;
    for (double d : {inner, -inner, outer, -outer}) dots.push_back({eye.centre.x + d, eye.centre.y, true});
    dots.push_back({eye.centre.x, eye.centre.y - inner, true});
    const Image picture = dotImage(dots);
    std::vector<Spot> expected = dots;
    const double magnified = shown(inner, eye.radius);
    expected[0].x = eye.centre.x + magnified;
    expected[1].x = eye.centre.x - magnified;
    expected[4].y = eye.centre.y - magnified;
    const std::vector<Spot> after = locate(drawV2(picture, bulge, &landmarks, true), expected);
    for (size_t k = 0; k < dots.size(); ++k) {
      EXPECT_NEAR(expected[k].x, after[k].x, 0.3) << "dot " << k;
      EXPECT_NEAR(expected[k].y, after[k].y, 0.3) << "dot " << k;
    }
    std::printf("bulge: dot at %.2f px from the centre shows at %.2f px (maths %.2f)\n", inner,
                after[0].x - eye.centre.x, magnified);
  }

  // On the portrait: unchanged beyond either radius, changed inside.
  const Image plain = drawV2(portrait, V2Levels{}, &landmarks, true);
  const Image out = drawV2(portrait, bulge, &landmarks, true);
  int outsideMax = 0, insideChanged = 0;
  for (int y = 0; y < kFrame; ++y) {
    for (int x = 0; x < kFrame; ++x) {
      double nearest = 1e9;
      for (const Eye& eye : eyes) {
        nearest = std::min(nearest, distanceOf({x + 0.5, y + 0.5, true}, eye.centre) - eye.radius);
      }
      int diff = 0;
      for (int c = 0; c < 3; ++c) diff = std::max(diff, std::abs(plain.pixel(x, y)[c] - out.pixel(x, y)[c]));
      if (nearest > 1.0) outsideMax = std::max(outsideMax, diff);
      if (nearest < -2.0 && diff > 2) ++insideChanged;
    }
  }
  EXPECT_LE(outsideMax, 1);
  EXPECT_GT(insideChanged, 200);
  testsupport::savePng(testsupport::outputPath("v2_bulgeEyeLevel_0.5_before_after.png"),
                       sideBySide(faceCrop(plain, landmarks), faceCrop(out, landmarks)));
}

// Eye distance over face width: centres of the two eye rings against outline points 2 and 16.
double eyeSpacing(const float* p) {
  const Spot e1 = midpointOf(pointOf(p, 42), pointOf(p, 48));
  const Spot e2 = midpointOf(pointOf(p, 54), pointOf(p, 60));
  return distanceOf(e1, e2) / distanceOf(pointOf(p, 2), pointOf(p, 16));
}

TEST_F(DrawFrameV2Portrait, ShapeTransferGivesTheLiveFaceTheTargetsProportions) {
  float model[kMeshPointFloats], target[kMeshPointFloats];
  const std::string modelPath = testsupport::assetPath("overstate/model.txt");
  const std::string targetPath = testsupport::assetPath("overstate/face_wide_eyes.txt");
  ASSERT_EQ(PointFileStatus::Complete, readPointFile(modelPath.c_str(), model));
  ASSERT_EQ(PointFileStatus::Complete, readPointFile(targetPath.c_str(), target));
  ASSERT_EQ(0, loadModel(modelPath));
  callVoidString("setOverstateFace", targetPath.c_str());

  const std::vector<int> which = {42, 48, 54, 60, 2, 16};
  std::vector<Spot> dots;
  for (int i : which) dots.push_back(pointOf(landmarks.data(), i));
  const Image out = drawV2(dotImage(dots), V2Levels{}, &landmarks);
  const std::vector<float> reshaped = reshapedPoints(landmarks, V2Levels{}, modelPath, targetPath);
  std::vector<Spot> live;
  for (int i : which) live.push_back(pointOf(reshaped.data(), i));
  const std::vector<Spot> after = locate(out, live);
  float measured[kMeshPointFloats] = {};
  for (size_t k = 0; k < which.size(); ++k) {
    ASSERT_TRUE(after[k].found) << "dot " << which[k];
    EXPECT_NEAR(live[k].x, after[k].x, 0.25) << "dot " << which[k];
    EXPECT_NEAR(live[k].y, after[k].y, 0.25) << "dot " << which[k];
    measured[2 * which[k]] = static_cast<float>(after[k].x);
    measured[2 * which[k] + 1] = static_cast<float>(after[k].y);
  }
  const double before = eyeSpacing(landmarks.data()), shifted = eyeSpacing(measured);
  const double wanted = eyeSpacing(target) - eyeSpacing(model);
  std::printf("eye spacing: live %.4f -> %.4f; model %.4f, target %.4f\n", before, shifted, eyeSpacing(model),
              eyeSpacing(target));
  ASSERT_GT(wanted, 0.02);  // the sample target's eyes are set wider
  EXPECT_NEAR(wanted, shifted - before, 0.35 * wanted);

  // Face removed: the live face keeps its own proportions.
  callVoidString("setOverstateFace", nullptr);
  const std::vector<Spot> kept = locate(drawV2(dotImage(dots), V2Levels{}, &landmarks), dots);
  float keptPoints[kMeshPointFloats] = {};
  for (size_t k = 0; k < which.size(); ++k) {
    ASSERT_TRUE(kept[k].found) << "dot " << which[k];
    keptPoints[2 * which[k]] = static_cast<float>(kept[k].x);
    keptPoints[2 * which[k] + 1] = static_cast<float>(kept[k].y);
  }
  EXPECT_NEAR(before, eyeSpacing(keptPoints), 2e-3);

  callVoidString("setOverstateFace", targetPath.c_str());
  const Image transferred = drawV2(portrait, V2Levels{}, &landmarks);
  testsupport::savePng(testsupport::outputPath("v2_shape_transfer_before_after.png"),
                       sideBySide(faceCrop(portrait, landmarks), faceCrop(transferred, landmarks)));
}

// Calls with bad arguments, the log lines and the rotation exchange, on a small 2D input.
class DrawFrameV2Calls : public ReshapeDrawTest {
 protected:
  jint call(jint handle, jint inWidth, jint inHeight, jint rotate, jint outWidth, jint outHeight,
            const std::vector<float>& verx, const std::vector<float>* frag, const std::vector<float>* points,
            V2Levels l = V2Levels{}) {
    useTarget(16, 16);
    jobject jVerx = testjvm::floatBuffer(verx);
    jobject jFrag = frag != nullptr ? testjvm::floatBuffer(*frag) : nullptr;
    jfloatArray matrix = testjvm::floatArray(std::vector<float>(kIdentity, kIdentity + 16));
    jfloatArray jPoints = points != nullptr ? testjvm::floatArray(*points) : nullptr;
    const jint r =
        callInt("drawFrameV2", "(IIIIIIIIILjava/nio/FloatBuffer;Ljava/nio/FloatBuffer;[F[FFFFFFFFF)I", handle,
                inWidth, inHeight, rotate, 1, 0, outWidth, outHeight, 0, jVerx, jFrag, matrix, jPoints,
                l.soft, l.white, l.sl, l.xl, l.sb, l.tb, l.bulge, l.ratio);
    for (jobject ref : {jVerx, jFrag, static_cast<jobject>(matrix), static_cast<jobject>(jPoints)}) {
      if (ref != nullptr) env->DeleteLocalRef(ref);
    }
    return r;
  }
  const std::vector<float> quad{kQuad, kQuad + 8};
  const std::vector<float> empty;
};

std::vector<std::string> engineLines(const std::vector<host::LogMessage>& all, int priority) {
  std::vector<std::string> out;
  for (const auto& m : all) {
    if (m.tag == "Tavo_Native" && m.priority == priority) out.push_back(m.text);
  }
  return out;
}

TEST_F(DrawFrameV2Calls, BadHandlesAndEmptyBuffers) {
  struct Case {
    const char* name;
    jint handle;
    const std::vector<float>* frag;
    jint result;
    const char* error;
  } cases[] = {
      {"negative handle", -1, &quad, -2, "faceLum_makeup_draw return -2"},
      {"free slot", 5, &quad, -2, "faceLum_makeup_draw return -2"},
      {"beyond the table", 10, &quad, -2, "faceLum_makeup_draw return -2"},
      {"empty jFrag", 0, &empty, -1, "faceLum_makeup_draw jVerxLength=8, jFragLength=0 return -1"},
      {"null jFrag", 0, nullptr, -1, "faceLum_makeup_draw jVerx=set, jFrag=null return -1"},
  };
  ASSERT_EQ(0, slot);
  useTarget(16, 16);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::startLogCapture();
    const int size = 40 + c.handle;
    EXPECT_EQ(c.result, call(c.handle, 16, 16, 0, size, size, quad, c.frag, &landmarks));
    const std::vector<std::string> errors = engineLines(host::stopLogCapture(), ANDROID_LOG_ERROR);
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(c.error, errors[0]);
  }

  // A landmark frame without area draws without a face.
  host::startLogCapture();
  EXPECT_EQ(0, call(0, 0, 16, 0, 16, 16, quad, &quad, &landmarks));
  const std::vector<host::LogMessage> log = host::stopLogCapture();
  EXPECT_EQ(1u, engineLines(log, ANDROID_LOG_ERROR).size());
  EXPECT_EQ(2u, engineLines(log, ANDROID_LOG_DEBUG).size());  // no landmark lines
}

TEST_F(DrawFrameV2Calls, TraceRotationAndLandmarkLines) {
  std::vector<float> points = landmarks;
  V2Levels l;
  l.soft = 0.5f;
  l.white = 0.25f;
  l.sl = 0.125f;
  l.xl = 0.375f;
  l.sb = 0.625f;
  l.tb = 0.75f;
  l.bulge = 0.875f;
  l.ratio = 1.5f;
  useTarget(16, 16);
  host::startLogCapture();
  EXPECT_EQ(0, call(0, 1280, 720, 1, 16, 16, quad, &quad, &points, l));
  const std::vector<std::string> lines = engineLines(host::stopLogCapture(), ANDROID_LOG_DEBUG);
  const std::vector<std::string> expected = {
      "faceLum_makeup_draw_v2 handle=0, inWidth=1280, inHeight=720, rotate=1, flipX=1, flipY=0, outWidth=16, "
      "outHeight=16, textID=0, softLevel = 0.500000,whiteLevel = 0.250000, slLevel = 0.125000, xlLevel = "
      "0.375000, sbLevel = 0.625000, tbLevel = 0.750000, bulgeEyeLevel = 0.875000, ratioLevel = 1.500000",
      "inWidth=720, inHeight=1280, rotate=1",
      "bulgeEyeLevel = 0.875000",
      "slLevel = 0.125000",
      "xlLevel = 0.375000",
      "sbLevel = 0.625000",
      "tbLevel = 0.750000",
      "inWidth = 720",
      "inHeight = 1280"};
  EXPECT_EQ(expected, lines);

  // rotate 2: no exchange; no landmarks: only the flags and size are set, no landmark lines.
  host::startLogCapture();
  EXPECT_EQ(0, call(0, 1280, 720, 2, 16, 16, quad, &quad, nullptr, l));
  const std::vector<std::string> noFace = engineLines(host::stopLogCapture(), ANDROID_LOG_DEBUG);
  ASSERT_EQ(2u, noFace.size());
  EXPECT_EQ("inWidth=1280, inHeight=720, rotate=2", noFace[1]);

  // A short landmark array is drawn as no face, with an error line.
  points.resize(100);
  host::startLogCapture();
  EXPECT_EQ(0, call(0, 16, 16, 0, 16, 16, quad, &quad, &points, l));
  const std::vector<host::LogMessage> log = host::stopLogCapture();
  EXPECT_EQ(2u, engineLines(log, ANDROID_LOG_DEBUG).size());
  EXPECT_EQ(1u, engineLines(log, ANDROID_LOG_ERROR).size());
}

}  // namespace
