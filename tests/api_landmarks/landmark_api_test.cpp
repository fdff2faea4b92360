// The Java landmark API: its classes run the C++ code, so both give the same floats, and it refuses
// what it cannot use with an IllegalArgumentException.

#include <gtest/gtest.h>
#include <jni.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "adapter_calls.h"
#include "filter_sequence.h"
#include "image_io.h"
#include "jvm.h"
#include "real_faces.h"
#include "velmora/landmarks.h"

namespace {

using landmarktest::callAdapter;
using landmarktest::dataPath;

// Slashes, not dots, part the package names, as JNI's FindClass needs. Both javaFilter and the
// short-array test look the class up by it.
constexpr const char* kFilterClass = "com/norvi/makeup/gpu/LandmarkFilter";

// Gives the expected floats for from68. The status check is an EXPECT because gtest's ASSERT
// macros cannot be used in a function that returns a value; after a failure the caller still gets
// a full-length vector.
std::vector<float> cppFrom68(const std::vector<float>& xy) {
  velmora::Landmarks out{};
  EXPECT_EQ(velmora::Status::kOk, velmora::landmarksFrom68(xy.data(), xy.size(), out));
  return std::vector<float>(out.begin(), out.end());
}

std::vector<float> cppFromMesh(const std::vector<float>& xy) {
  velmora::Landmarks out{};
  EXPECT_EQ(velmora::Status::kOk, velmora::landmarksFromMesh(xy.data(), xy.size(), out));
  return std::vector<float>(out.begin(), out.end());
}

// Compares bits, not values: 0.0 and -0.0 count as different, while two NaNs with the same bits
// count as equal, the reverse of what == would say. An ASSERT here leaves only this helper, so the
// calling test goes on to its next case.
void expectSameFloats(const std::vector<float>& cpp, const std::vector<float>& java) {
  ASSERT_EQ(cpp.size(), java.size());
  for (size_t i = 0; i < cpp.size(); ++i) {
    ASSERT_EQ(0, std::memcmp(&cpp[i], &java[i], sizeof(float)))
        << "float " << i << ": C++ " << cpp[i] << ", Java " << java[i];
  }
}

// Runs the Java filter over the sequence; each frame's output.
std::vector<velmora::Landmarks> javaFilter(const testsupport::FilterSequence& s, float smoothing,
                                           float responsiveness) {
  JNIEnv* env = testjvm::env();
  jclass cls = env->FindClass(kFilterClass);
  std::vector<velmora::Landmarks> out;
  // A failed FindClass leaves a Java exception pending, which has to be cleared before further JNI
  // calls.
  if (cls == nullptr) {
    testjvm::takeException();
    ADD_FAILURE() << "no LandmarkFilter";
    return out;
  }
  jobject f = env->NewObject(cls, env->GetMethodID(cls, "<init>", "(FF)V"), smoothing, responsiveness);
  jmethodID filter = env->GetMethodID(cls, "filter", "([FD)V");
  jmethodID reset = env->GetMethodID(cls, "reset", "()V");
  // One array serves all frames: each is copied in, filtered in place and copied out again.
  jfloatArray array = env->NewFloatArray(velmora::kLandmarkFloats);
  for (size_t frame = 0; frame < s.noisy.size(); ++frame) {
    // A reset half-way through: the filter starts afresh as the C++ one does.
    if (frame == s.noisy.size() / 2) env->CallVoidMethod(f, reset);
    env->SetFloatArrayRegion(array, 0, velmora::kLandmarkFloats, s.noisy[frame].data());
    env->CallVoidMethod(f, filter, array, s.seconds(static_cast<int>(frame)));
    std::string error;
    // Stopping here leaves fewer outputs than frames, which the caller's size check then reports.
    if (testjvm::takeException(&error)) {
      ADD_FAILURE() << error;
      break;
    }
    velmora::Landmarks p{};
    env->GetFloatArrayRegion(array, 0, velmora::kLandmarkFloats, p.data());
    out.push_back(p);
  }
  // A C++ return does not free JNI local references, and this helper runs once for each filter
  // setting.
  env->DeleteLocalRef(array);
  env->DeleteLocalRef(f);
  env->DeleteLocalRef(cls);
  return out;
}

class LandmarkApi : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the environment
  // without checking it again.
  void SetUp() override { ASSERT_NE(nullptr, testjvm::env()); }
};

TEST_F(LandmarkApi, JavaGivesTheFloatsOfTheCppApi) {
  std::vector<std::pair<std::string, std::vector<float>>> faces = {
      {"portrait", testsupport::loadPointPairs(testsupport::assetPath("portrait.ibug68.txt"))},
      {"canonical", testsupport::loadPointPairs(dataPath("canonical_face.ibug68.txt"))},
  };
  const std::vector<testsupport::RealFace> real = testsupport::loadRealFaces();
  for (const testsupport::RealFace& f : real) faces.push_back({f.name, f.ibug68});
  for (const auto& [name, points] : faces) {
    SCOPED_TRACE("from68, " + name);
    expectSameFloats(cppFrom68(points), callAdapter("from68", &points));
  }
  for (const testsupport::RealFace& f : real) {
    // Keeps the first 468 points and drops the last ten, so both accepted mesh sizes are compared
    // for the same face.
    const std::vector<float> mesh468(f.mesh478.begin(), f.mesh478.begin() + velmora::kMeshLandmarks468Floats);
    for (const std::vector<float>* mesh : {&f.mesh478, &mesh468}) {
      SCOPED_TRACE("fromMesh, " + f.name + ", " + std::to_string(mesh->size() / 2) + " points");
      expectSameFloats(cppFromMesh(*mesh), callAdapter("fromMesh", mesh));
    }
  }

  const testsupport::FilterSequence s = testsupport::FilterSequence::make();
  // The last pair lies outside 0 to 1, so both filters must also treat such settings alike.
  for (const auto& [smoothing, responsiveness] :
       {std::pair{0.5f, 0.5f}, {0.0f, 0.5f}, {1.0f, 0.0f}, {2.0f, -1.0f}}) {
    SCOPED_TRACE("filter " + std::to_string(smoothing) + ", " + std::to_string(responsiveness));
    // The filter carries state from frame to frame, so each setting gets a new one and the frames
    // run in order.
    velmora::LandmarkFilter cpp({smoothing, responsiveness});
    const std::vector<velmora::Landmarks> java = javaFilter(s, smoothing, responsiveness);
    // Must be fatal, since the loop below indexes the Java frames by the C++ count.
    ASSERT_EQ(s.noisy.size(), java.size());
    for (size_t frame = 0; frame < s.noisy.size(); ++frame) {
      // Has to be the same frame as in javaFilter, and before filtering it: with 9 frames, both
      // reset ahead of frame 4.
      if (frame == s.noisy.size() / 2) cpp.reset();
      // A copy, because the filter overwrites its argument and the sequence is shared by all
      // settings.
      velmora::Landmarks p = s.noisy[frame];
      cpp.filter(p, s.seconds(static_cast<int>(frame)));
      SCOPED_TRACE("frame " + std::to_string(frame));
      expectSameFloats({p.begin(), p.end()}, {java[frame].begin(), java[frame].end()});
    }
  }
}

// Points that are no face the mesh can follow (here collapsed onto one spot): the C++ adapters say
// kNoFace, the Java ones give 190 NaN, which the draw calls take as no face.
TEST_F(LandmarkApi, PointsOfNoFaceAreNoFaceInBothApis) {
  // 136 floats are 68 points and 956 are 478, so the counts are valid and only the shape, every
  // point at (250, 250), is wrong.
  for (const auto& [method, points] :
       {std::pair<const char*, std::vector<float>>{"from68", std::vector<float>(136, 250.0f)},
        {"fromMesh", std::vector<float>(956, 250.0f)}}) {
    SCOPED_TRACE(method);
    velmora::Landmarks out{};
    const bool mesh = std::string(method) == "fromMesh";
    EXPECT_EQ(velmora::Status::kNoFace, mesh ? velmora::landmarksFromMesh(points.data(), points.size(), out)
                                             : velmora::landmarksFrom68(points.data(), points.size(), out));
    const std::vector<float> java = callAdapter(method, &points);
    // Without this, an empty result would pass the NaN loop unnoticed.
    ASSERT_EQ(static_cast<size_t>(velmora::kLandmarkFloats), java.size());
    for (float v : java) EXPECT_TRUE(std::isnan(v));
  }
}

TEST_F(LandmarkApi, FromMeshRefusesWhatIsNotAMesh) {
  const std::vector<float> mesh = testsupport::loadRealFaces().front().mesh478;
  std::vector<float> withNan = mesh;
  // Floats alternate x and y, so index 401 is the y of point 200, well inside the face mesh.
  withNan[401] = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> withInf = mesh;
  // Index 935 is the y of point 467, the very last float of the 468 points, so a check that stops
  // one short would miss it.
  withInf[935] = std::numeric_limits<float>::infinity();
  std::vector<float> irisNan = mesh;  // the irises are not read
  // Index 950 is the x of point 475, past the 468 face points.
  irisNan[950] = std::numeric_limits<float>::quiet_NaN();
  const struct {
    std::string name;
    std::vector<float> points;
    bool null;
  } refused[] = {
      {"null", {}, true},
      {"empty", {}, false},
      {"467 points", std::vector<float>(mesh.begin(), mesh.begin() + 934), false},
      {"473 points", std::vector<float>(mesh.begin(), mesh.begin() + 946), false},
      {"479 points",
       [&] {
         auto p = mesh;
         // Appends one finite point, (1, 1), to the 956 floats, so that only the count is wrong.
         p.resize(958, 1.0f);
         return p;
       }(),
       false},
      {"68 points", std::vector<float>(mesh.begin(), mesh.begin() + 136), false},
      {"NaN", withNan, false},
      {"infinity", withInf, false},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    std::string exception;
    // The null case passes no vector at all, the empty case a vector of length zero; both must be
    // refused.
    EXPECT_TRUE(callAdapter("fromMesh", c.null ? nullptr : &c.points, &exception).empty());
    EXPECT_NE(std::string::npos, exception.find("IllegalArgumentException")) << exception;
  }
  // C++ gets the clean mesh and Java the one with the NaN. As NaN never equals itself, this passes
  // only if none reaches the result.
  EXPECT_EQ(cppFromMesh(mesh), callAdapter("fromMesh", &irisNan));
}

TEST_F(LandmarkApi, FilterRefusesAShortArray) {
  JNIEnv* env = testjvm::env();
  jclass cls = env->FindClass(kFilterClass);
  ASSERT_NE(nullptr, cls);
  jobject f = env->NewObject(cls, env->GetMethodID(cls, "<init>", "()V"));
  // One float fewer than the 190 of a full landmark array.
  jfloatArray shortArray = env->NewFloatArray(189);
  env->CallVoidMethod(f, env->GetMethodID(cls, "filter", "([FD)V"), shortArray, 0.0);
  std::string error;
  // Also clears the pending exception, so it does not leak into later JNI calls.
  EXPECT_TRUE(testjvm::takeException(&error));
  EXPECT_NE(std::string::npos, error.find("IllegalArgumentException")) << error;
  env->DeleteLocalRef(shortArray);
  env->DeleteLocalRef(f);
  env->DeleteLocalRef(cls);
}

}  // namespace
