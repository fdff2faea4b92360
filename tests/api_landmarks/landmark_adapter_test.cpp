/*
 * Tests the Java 68-point adapter through the real JVM, using the portrait, synthetic faces and
 * altered copies of the portrait. Each test sends points through from68 and then checks the floats
 * that come back: as input to the C++ mesh completion, whose layout must be planar, against the
 * source points, or against stored sample files. The last test covers input that is refused with
 * an exception and input that yields NaN instead. The fixture loads the portrait afresh for each
 * test, and the helpers that alter a face work on copies.
 */
#include <gtest/gtest.h>
#include <jni.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "adapter_calls.h"
#include "image_io.h"
#include "jvm.h"
#include "mesh/face_mesh.h"
#include "mesh_layout.h"

namespace {

using namespace velmora::mesh;

constexpr int kSourcePoints = 68;

using landmarktest::dataPath;

// LandmarkAdapter.from68; an exception fails the test (or is described in `exception`) and gives an
// empty result.
std::vector<float> from68(const std::vector<float>* xy, std::string* exception = nullptr) {
  // With `exception` left null, a throw fails the test inside callAdapter, so callers still check
  // the size before they index the result.
  return landmarktest::callAdapter("from68", xy, exception);
}

// The adapter's points come first and zeros pad the array to the full mesh size;
// completeMeshPoints then works on it in place. The padding is needed because it gets a bare
// pointer and no length. Working on a copy lets the same landmarks go through both variants.
testsupport::MeshLayoutReport layoutAfter(const std::vector<float>& landmarks, MeshCompletion variant) {
  std::vector<float> p = landmarks;
  p.resize(kMeshPointFloats, 0.0f);
  completeMeshPoints(p.data(), variant);
  return testsupport::checkMeshLayout(p.data());
}

// Lids and lips shut: each lower point onto its upper partner, inner corners on the outer ones.
std::vector<float> closedEyesAndMouth(std::vector<float> p) {
  const int pairs[][2] = {{37, 41}, {38, 40}, {43, 47}, {44, 46}, {61, 67}, {62, 66}, {63, 65}};
  for (const auto& pair : pairs) {
    for (int c = 0; c < 2; ++c) {
      // Both points of a pair move to their midpoint, so heights of 100 and 110 both become 105.
      // The gap closes to exactly zero, which makes the areas between the lids and between the
      // lips degenerate.
      const float mid = (p[2 * pair[0] + c] + p[2 * pair[1] + c]) / 2;
      p[2 * pair[0] + c] = p[2 * pair[1] + c] = mid;
    }
  }
  for (int c = 0; c < 2; ++c) {
    // The inner mouth corners 60 and 64 have no partner in the pairs above, so they take the
    // places of the outer corners 48 and 54.
    p[2 * 60 + c] = p[2 * 48 + c];
    p[2 * 64 + c] = p[2 * 54 + c];
  }
  return p;
}

// With y pointing down, a positive angle turns the face clockwise as seen: at 90 degrees a point
// 10 px right of the centre ends 10 px below it. Reads two floats per step, so the length must be
// even.
std::vector<float> rotated(std::vector<float> p, float degrees, float cx, float cy) {
  const float c = std::cos(degrees * 3.14159265f / 180), s = std::sin(degrees * 3.14159265f / 180);
  for (size_t i = 0; i < p.size(); i += 2) {
    const float x = p[i] - cx, y = p[i + 1] - cy;
    p[i] = cx + c * x - s * y;
    p[i + 1] = cy + s * x + c * y;
  }
  return p;
}

class LandmarkAdapterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(nullptr, testjvm::env());
    portrait = testsupport::loadPointPairs(testsupport::assetPath("portrait.ibug68.txt"));
    // The tests index the portrait up to point 67 without further checks, so a file of another
    // length stops them here.
    ASSERT_EQ(static_cast<size_t>(2 * kSourcePoints), portrait.size());
  }
  std::vector<float> portrait;
};

// The figures of each face are printed for the record.
TEST_F(LandmarkAdapterTest, OutputTilesTheMeshUnderBothCompletions) {
  struct Face {
    std::string name;
    std::vector<float> points;
  };
  // Besides the plain faces, the list holds shapes that strain the layout: shut eyes and mouth
  // give triangles without area, and the turns are about (256, 256), the middle of the 512 x 512
  // portrait.
  std::vector<Face> faces = {
      {"portrait", portrait},
      {"canonical", testsupport::loadPointPairs(dataPath("canonical_face.ibug68.txt"))},
      {"canonical long", testsupport::loadPointPairs(dataPath("canonical_face_long.ibug68.txt"))},
      {"canonical wide eyes", testsupport::loadPointPairs(dataPath("canonical_face_wide_eyes.ibug68.txt"))},
      {"portrait, eyes and mouth shut", closedEyesAndMouth(portrait)},
      {"portrait turned 35 degrees", rotated(portrait, 35, 256, 256)},
      {"portrait turned 90 degrees", rotated(portrait, 90, 256, 256)},
  };
  for (const Face& face : faces) {
    ASSERT_EQ(static_cast<size_t>(2 * kSourcePoints), face.points.size()) << face.name;
    const std::vector<float> landmarks = from68(&face.points);
    ASSERT_EQ(static_cast<size_t>(kLandmarkFloats), landmarks.size()) << face.name;
    for (MeshCompletion variant : {MeshCompletion::Reference, MeshCompletion::Frame}) {
      const char* completion = variant == MeshCompletion::Reference ? "reference" : "frame";
      const testsupport::MeshLayoutReport report = layoutAfter(landmarks, variant);
      // A failure here does not end the loop, so the figures of the remaining faces and
      // completions are still printed.
      EXPECT_TRUE(report.planar()) << face.name << ", " << completion << ": " << report.summary();
      std::printf("%s, %s completion: %s\n", face.name.c_str(), completion, report.summary().c_str());
    }
  }
}

// Points both layouts have stay exactly where the tracker put them.
TEST_F(LandmarkAdapterTest, SharedPointsAreCopied) {
  const std::vector<float> landmarks = from68(&portrait);
  ASSERT_EQ(static_cast<size_t>(kLandmarkFloats), landmarks.size());
  // Each pair is the engine's point, then the source point it must equal; for example engine point
  // 24 is source point 21.
  std::vector<std::pair<int, int>> same = {{0, 0},   {9, 8},   {18, 16}, {19, 17}, {24, 21}, {29, 22},
                                           {34, 26}, {39, 36}, {41, 37}, {43, 38}, {45, 39}, {47, 40},
                                           {49, 41}, {51, 42}, {53, 43}, {55, 44}, {57, 45}, {59, 46},
                                           {61, 47}, {68, 32}, {69, 34}};
  // Source points 48 to 59 go to 75 to 86 in order. In the next loop 61 to 63 go to 88 to 90 and
  // 65 to 67 go to 92 to 94; source points 60 and 64 are left out, so nothing is asserted about
  // them.
  for (int k = 0; k < 12; ++k) same.push_back({75 + k, 48 + k});
  for (int k : {1, 2, 3, 5, 6, 7}) same.push_back({87 + k, 60 + k});
  for (const auto& [engine, source] : same) {
    EXPECT_NEAR(portrait[2 * source], landmarks[2 * engine], 1e-3f) << engine << " from " << source;
    EXPECT_NEAR(portrait[2 * source + 1], landmarks[2 * engine + 1], 1e-3f) << engine << " from " << source;
  }
}

// The sample overstate faces are the adapter's output on the synthetic 68-point faces, rounded
// to hundredths of a pixel.
TEST_F(LandmarkAdapterTest, OverstateSamplesComeFromTheSyntheticFaces) {
  const std::pair<const char*, const char*> files[] = {
      {"canonical_face.ibug68.txt", "overstate/model.txt"},
      {"canonical_face_long.ibug68.txt", "overstate/face_long.txt"},
      {"canonical_face_wide_eyes.ibug68.txt", "overstate/face_wide_eyes.txt"},
  };
  for (const auto& [source, sample] : files) {
    const std::vector<float> points = testsupport::loadPointPairs(dataPath(source));
    const std::vector<float> landmarks = from68(&points);
    const std::vector<float> stored = testsupport::loadPointPairs(testsupport::assetPath(sample));
    ASSERT_EQ(landmarks.size(), stored.size()) << sample;
    // Rounding to hundredths moves a value by at most 0.005; the extra 0.0001 leaves room for
    // float error. A change to the adapter's output beyond that means the sample files no longer
    // match it.
    for (size_t i = 0; i < stored.size(); ++i)
      ASSERT_NEAR(landmarks[i], stored[i], 0.0051f) << sample << " float " << i;
  }
}

TEST_F(LandmarkAdapterTest, RejectsMissingOrShortInput) {
  // One float short of the 136 that 68 points need.
  const std::vector<float> shortInput(135, 100.0f);
  for (const std::vector<float>* input : {static_cast<const std::vector<float>*>(nullptr), &shortInput}) {
    std::string exception;
    EXPECT_TRUE(from68(input, &exception).empty());
    EXPECT_NE(std::string::npos, exception.find("IllegalArgumentException")) << exception;
  }
  // A value that is not finite gives no face: every float NaN, which the draw calls refuse.
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()}) {
    std::vector<float> points = portrait;
    points[2 * 33] = bad;  // the nose tip, which no engine point is made from
    // No exception is expected here, so one would fail the test; the result must have its full
    // length with NaN in every float, although only one input value was bad.
    const std::vector<float> landmarks = from68(&points);
    ASSERT_EQ(static_cast<size_t>(kLandmarkFloats), landmarks.size());
    for (float v : landmarks) EXPECT_TRUE(std::isnan(v)) << v;
  }
}

}  // namespace
