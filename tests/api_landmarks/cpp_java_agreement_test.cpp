// The C++ landmark API against the Java one, through the real JVM: the 68-point adapter bit for bit,
// the mesh adapter and the filter up to float rounding.

#include <gtest/gtest.h>
#include <jni.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "adapter_calls.h"
#include "filter_sequence.h"
#include "image_io.h"
#include "jvm.h"
#include "landmarks/java_math.h"
#include "real_faces.h"
#include "velmora/landmarks.h"

namespace {

using landmarktest::callAdapter;
using landmarktest::dataPath;

constexpr const char* kFilterClass = "com/norvi/makeup/gpu/LandmarkFilter";

// Compares doubles by representation: 0.0 and -0.0 are equal as values but differ here, and so do
// two NaNs with different payloads. memcpy is the defined way to read the bits.
uint64_t bitsOf(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// A status other than kOk fails the test without stopping it, and the array is still returned.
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

// The same face moved, turned, scaled and shaken: many different inputs with the shape of a face.
std::vector<float> varied(const std::vector<float>& p, std::mt19937& random) {
  // mt19937 gives 32 bits, so dividing by 2^32 yields a value from 0 up to but not including 1.
  // The draws happen in a fixed order, so a given seed reproduces the same faces.
  auto unit = [&random] { return random() / 4294967296.0; };
  // The turn stays within 1.5 radians either way, the scale runs from 0.05 to 8.05 and the shift
  // reaches 2000 px each way. Shake moves a coordinate by at most 1.5 px and is added after
  // scaling, so on a small face it distorts the shape far more than on a large one.
  const double angle = (unit() - 0.5) * 3.0, scale = 0.05 + 8 * unit();
  const double dx = (unit() - 0.5) * 4000, dy = (unit() - 0.5) * 4000, shake = 3 * unit();
  std::vector<float> out(p.size());
  for (size_t i = 0; i + 1 < p.size(); i += 2) {
    const double x = p[i] * scale + shake * (unit() - 0.5), y = p[i + 1] * scale + shake * (unit() - 0.5);
    out[i] = static_cast<float>(std::cos(angle) * x - std::sin(angle) * y + dx);
    out[i + 1] = static_cast<float>(std::sin(angle) * x + std::cos(angle) * y + dy);
  }
  return out;
}

class LandmarkApiAgreement : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so the tests can use the JNI
  // environment without checking it again.
  void SetUp() override { ASSERT_NE(nullptr, testjvm::env()); }
};

TEST_F(LandmarkApiAgreement, HypotIsTheJvmsBitForBit) {
  JNIEnv* env = testjvm::env();
  jclass math = env->FindClass("java/lang/Math");
  ASSERT_NE(nullptr, math);
  jmethodID hypot = env->GetStaticMethodID(math, "hypot", "(DD)D");
  ASSERT_NE(nullptr, hypot);
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  // Picked for the places where a plain sqrt(a * a + b * b) goes wrong or an implementation
  // changes branch: squares that overflow (1e300) or underflow (1e-300), subnormal inputs, sides
  // so unequal that the smaller vanishes, and infinity paired with NaN, for which Java returns
  // infinity.
  std::vector<std::pair<double, double>> values = {
      {0, 0},
      {-0.0, 0},
      {3, 4},
      {1e-310, 0},
      {1e-310, 3e-312},
      {1e300, 1e300},
      {1e300, 1},
      {1e-300, 1},
      {1, 1e-18},
      {1, 1e-19},
      {0x1p500, 1},
      {0x1p501, 0x1p501},
      {0x1p-501, 0x1p-502},
      {inf, nan},
      {nan, 1},
      {-inf, 2},
      {5e-324, 5e-324},
      {2.2250738585072014e-308, 1e-308},
  };
  std::mt19937_64 random(15);
  for (int i = 0; i < 40000; ++i) {
    double a, b;
    const uint64_t ra = random(), rb = random();
    // A quarter of the pairs are raw bits, which also brings in NaNs, infinities and huge
    // exponents.
    if (i % 4 == 0) {  // any bit pattern
      std::memcpy(&a, &ra, sizeof a);
      std::memcpy(&b, &rb, sizeof b);
    } else {  // differences of pixel coordinates, where the adapters use it
      // The shift keeps 53 bits and 0x1p-53 scales them to 0 up to 1, so the value lies between
      // -2000 and 2000 and is then rounded to float. For i % 4 == 1 the second side shrinks to
      // within 2, which gives very unequal sides.
      a = static_cast<float>((ra >> 11) * 0x1p-53 * 4000 - 2000);
      b = static_cast<float>((rb >> 11) * 0x1p-53 * 4000 - 2000) * (i % 4 == 1 ? 1e-3 : 1.0);
    }
    values.push_back({a, b});
  }
  int mismatches = 0;
  for (const auto& [a, b] : values) {
    const double jvm = env->CallStaticDoubleMethod(math, hypot, a, b);
    const double ours = velmora::landmarks::javaHypot(a, b);
    // NaN results match whatever their payload; everything else must have identical bits, the sign
    // of zero included.
    const bool same = (std::isnan(jvm) && std::isnan(ours)) || bitsOf(jvm) == bitsOf(ours);
    // Only the first five mismatches are printed, but all are counted for the check after the
    // loop.
    if (!same && ++mismatches <= 5)
      ADD_FAILURE() << "hypot(" << a << ", " << b << "): JVM " << jvm << ", ours " << ours;
  }
  EXPECT_EQ(0, mismatches) << "of " << values.size();
  env->DeleteLocalRef(math);
}

TEST_F(LandmarkApiAgreement, From68GivesTheJavaFloatsExactly) {
  std::vector<std::pair<std::string, std::vector<float>>> faces = {
      {"portrait", testsupport::loadPointPairs(testsupport::assetPath("portrait.ibug68.txt"))},
      {"canonical", testsupport::loadPointPairs(dataPath("canonical_face.ibug68.txt"))},
      {"canonical long", testsupport::loadPointPairs(dataPath("canonical_face_long.ibug68.txt"))},
      {"canonical wide eyes", testsupport::loadPointPairs(dataPath("canonical_face_wide_eyes.ibug68.txt"))},
  };
  for (const testsupport::RealFace& f : testsupport::loadRealFaces()) faces.push_back({f.name, f.ibug68});
  std::vector<float> collapsed(136, 250.0f);  // every point on one spot: no face frame at all
  faces.push_back({"all points on one spot", collapsed});
  std::mt19937 random(68);
  // Taken before the loop because the list grows inside it: k % named keeps choosing among the
  // original faces, so no variation is built on another variation.
  const size_t named = faces.size();
  for (size_t k = 0; k < 300; ++k) {
    faces.push_back({"varied " + faces[k % named].first + " #" + std::to_string(k),
                     varied(faces[k % named].second, random)});
  }
  for (const auto& [name, points] : faces) {
    SCOPED_TRACE(name);
    const std::vector<float> java = callAdapter("from68", &points);
    const std::vector<float> cpp = cppFrom68(points);
    // A Java exception gives an empty vector, so the sizes must agree before java[i] is read.
    ASSERT_EQ(cpp.size(), java.size());
    for (size_t i = 0; i < cpp.size(); ++i) {
      ASSERT_EQ(0, std::memcmp(&cpp[i], &java[i], sizeof(float)))
          << "float " << i << ": C++ " << cpp[i] << ", Java " << java[i];
    }
  }
}

TEST_F(LandmarkApiAgreement, FromMeshGivesTheJavaFloats) {
  std::vector<std::pair<std::string, std::vector<float>>> meshes;
  for (const testsupport::RealFace& f : testsupport::loadRealFaces()) {
    meshes.push_back({f.name, f.mesh478});
    // The first 936 floats are 468 x, y pairs: the same mesh without the ten iris points at its
    // end.
    meshes.push_back(
        {f.name + ", 468 points", std::vector<float>(f.mesh478.begin(), f.mesh478.begin() + 936)});
  }
  std::mt19937 random(478);
  const size_t named = meshes.size();
  for (size_t k = 0; k < 100; ++k) {
    meshes.push_back({"varied " + meshes[k % named].first, varied(meshes[k % named].second, random)});
  }
  float largest = 0;
  for (const auto& [name, mesh] : meshes) {
    SCOPED_TRACE(name);
    const std::vector<float> java = callAdapter("fromMesh", &mesh);
    const std::vector<float> cpp = cppFromMesh(mesh);
    ASSERT_EQ(cpp.size(), java.size());
    // The tolerance is relative: 1.2e-7 is just above 2^-23, the largest step between neighbouring
    // floats relative to their size. At 500 px it allows 0.00006 px, and where C++ gives zero Java
    // must give zero too.
    for (size_t i = 0; i < cpp.size(); ++i) {
      // Both compute in double and round once: the floats may differ by one unit in the last place.
      ASSERT_LE(std::fabs(cpp[i] - java[i]), std::fabs(cpp[i]) * 1.2e-7f) << "float " << i;
      largest = std::max(largest, std::fabs(cpp[i] - java[i]));
    }
  }
  std::printf("largest difference between the C++ and Java mesh adapters: %g px\n", largest);
}

TEST_F(LandmarkApiAgreement, FromMeshRefusesWhatIsNotAMesh) {
  // Needs at least one real face, since front() on an empty list is undefined.
  const std::vector<float> mesh = testsupport::loadRealFaces().front().mesh478;
  std::vector<float> withNan = mesh;
  // Float 401 is the y of point 200, and float 935 below is the y of point 467, the last one
  // before the irises. Float 950 is the x of point 475, inside the irises.
  withNan[401] = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> withInf = mesh;
  withInf[935] = std::numeric_limits<float>::infinity();
  std::vector<float> irisNan = mesh;  // the irises are not read
  irisNan[950] = std::numeric_limits<float>::quiet_NaN();
  // The lengths sit just beside the accepted 468 and 478 points: 934 floats are 467 points, 946
  // are 473 and 958 are 479. The null flag keeps a null array apart from an empty one.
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
    // Passing `exception` makes the throw an expected result; without it callAdapter would fail
    // the test.
    EXPECT_TRUE(callAdapter("fromMesh", c.null ? nullptr : &c.points, &exception).empty());
    EXPECT_NE(std::string::npos, exception.find("IllegalArgumentException")) << exception;
  }
  // Java gets the NaN and C++ the untouched mesh. The comparison is exact, and as NaN equals
  // nothing, a NaN leaking from the irises into the output would fail it.
  EXPECT_EQ(cppFromMesh(mesh), callAdapter("fromMesh", &irisNan));
}

// Runs the Java filter over the sequence; each frame's output.
std::vector<velmora::Landmarks> javaFilter(const testsupport::FilterSequence& s, float smoothing,
                                           float responsiveness) {
  JNIEnv* env = testjvm::env();
  jclass cls = env->FindClass(kFilterClass);
  std::vector<velmora::Landmarks> out;
  if (cls == nullptr) {
    testjvm::takeException();
    ADD_FAILURE() << "no LandmarkFilter";
    return out;
  }
  jmethodID init = env->GetMethodID(cls, "<init>", "(FF)V");
  jmethodID filter = env->GetMethodID(cls, "filter", "([FD)V");
  // One filter object serves the whole sequence, so any state it keeps between frames carries
  // over, just as with the single C++ filter in the test below.
  jobject f = env->NewObject(cls, init, smoothing, responsiveness);
  jfloatArray array = env->NewFloatArray(velmora::kLandmarkFloats);
  for (size_t frame = 0; frame < s.noisy.size(); ++frame) {
    // The Java filter writes its result into the array it is given, so the array is refilled with
    // the noisy frame each time; otherwise a frame would start from the previous output.
    env->SetFloatArrayRegion(array, 0, velmora::kLandmarkFloats, s.noisy[frame].data());
    env->CallVoidMethod(f, filter, array, s.seconds(static_cast<int>(frame)));
    std::string error;
    // Stopping early leaves fewer frames than the input has, which the caller's size check turns
    // into a failure before it indexes them.
    if (testjvm::takeException(&error)) {
      ADD_FAILURE() << error;
      break;
    }
    velmora::Landmarks p{};
    env->GetFloatArrayRegion(array, 0, velmora::kLandmarkFloats, p.data());
    out.push_back(p);
  }
  env->DeleteLocalRef(array);
  env->DeleteLocalRef(f);
  env->DeleteLocalRef(cls);
  return out;
}

TEST_F(LandmarkApiAgreement, FilterIsTheSameInJava) {
  const testsupport::FilterSequence s = testsupport::FilterSequence::make();
  const std::pair<float, float> settings[] = {
      {0.5f, 0.5f}, {0.0f, 0.5f}, {1.0f, 1.0f}, {0.3f, 0.0f}, {0.8f, 0.2f}};
  for (const auto& [smoothing, responsiveness] : settings) {
    SCOPED_TRACE("smoothing " + std::to_string(smoothing) + ", responsiveness " +
                 std::to_string(responsiveness));
    // Built anew for each setting, as javaFilter does on its side, so both start without history
    // from earlier settings.
    velmora::LandmarkFilter cpp({smoothing, responsiveness});
    const std::vector<velmora::Landmarks> java = javaFilter(s, smoothing, responsiveness);
    ASSERT_EQ(s.noisy.size(), java.size());
    for (size_t frame = 0; frame < s.noisy.size(); ++frame) {
      // A copy, because filter works in place and the noisy sequence is used again for the next
      // setting.
      velmora::Landmarks p = s.noisy[frame];
      cpp.filter(p, s.seconds(static_cast<int>(frame)));
      for (int i = 0; i < velmora::kLandmarkFloats; ++i)
        ASSERT_NEAR(p[i], java[frame][i], 1e-3f) << frame << ", " << i;
    }
  }
  // The Java filter refuses a short array.
  JNIEnv* env = testjvm::env();
  jclass cls = env->FindClass(kFilterClass);
  ASSERT_NE(nullptr, cls);
  jobject f = env->NewObject(cls, env->GetMethodID(cls, "<init>", "()V"));
  jfloatArray shortArray = env->NewFloatArray(189);
  env->CallVoidMethod(f, env->GetMethodID(cls, "filter", "([FD)V"), shortArray, 0.0);
  std::string error;
  // Taking the exception also keeps it from staying pending for whatever uses this JNI environment
  // next.
  EXPECT_TRUE(testjvm::takeException(&error));
  EXPECT_NE(std::string::npos, error.find("IllegalArgumentException")) << error;
  env->DeleteLocalRef(shortArray);
  env->DeleteLocalRef(f);
  env->DeleteLocalRef(cls);
}

}  // namespace
