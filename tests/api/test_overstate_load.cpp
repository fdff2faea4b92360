/*
 * Drives the two static Java methods through JNI and checks their answers together with the log
 * lines they write. The fixture's helpers pass a path or a null String and fail the test if a Java
 * exception is left behind. Each checked call runs between startLogCapture and stopLogCapture, and
 * engineLog then keeps the library's own lines, so that counts and texts can be compared exactly.
 * The logging switch and the face are not held by the fixture, so they must be put back after each
 * test.
 */
#include <android/log.h>
#include <gtest/gtest.h>
#include <jni.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/log_capture.h"
#include "image_io.h"
#include "jvm.h"

// loadOverstateModel and setOverstateFace from Java: what they load into the shared reshaper,
// what they answer and what they log.
namespace {

std::string asset(const char* name) { return testsupport::assetPath(std::string("overstate/") + name); }

class OverstateLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    env = testjvm::env();
    ASSERT_NE(nullptr, env);
    ASSERT_TRUE(testjvm::loadVelmora());
    api = testjvm::apiClass();
    ASSERT_NE(nullptr, api);
    // Turning logging on writes a line under the engine's tag itself, so it has to happen before a
    // capture starts, or the exact line counts below would be off by one.
    setLogable(true);
  }
  // One test ends with logging off and another works with a face set; both are undone here so that
  // the next test doesn't depend on the order.
  void TearDown() override {
    setLogable(true);
    setFace(nullptr);
    if (api != nullptr) env->DeleteLocalRef(api);
  }

  // A null path goes to Java as a null String, not an empty one. The string's local reference is
  // deleted here because no return to Java comes between the calls to free it.
  jint loadModel(const char* path) {
    jmethodID method = env->GetStaticMethodID(api, "loadOverstateModel", "(Ljava/lang/String;)I");
    jstring text = path != nullptr ? env->NewStringUTF(path) : nullptr;
    const jint result = env->CallStaticIntMethod(api, method, text);
    EXPECT_FALSE(testjvm::takeException());
    if (text != nullptr) env->DeleteLocalRef(text);
    return result;
  }
  void setFace(const char* path) {
    jmethodID method = env->GetStaticMethodID(api, "setOverstateFace", "(Ljava/lang/String;)V");
    jstring text = path != nullptr ? env->NewStringUTF(path) : nullptr;
    env->CallStaticVoidMethod(api, method, text);
    EXPECT_FALSE(testjvm::takeException());
    if (text != nullptr) env->DeleteLocalRef(text);
  }
  void setLogable(bool on) {
    jmethodID method = env->GetStaticMethodID(api, "setLogable", "(Z)V");
    env->CallStaticVoidMethod(api, method, static_cast<jboolean>(on));
  }

  JNIEnv* env = nullptr;
  jclass api = nullptr;
};

struct Logged {
  int priority;
  std::string text;
};

// Keeps the order of the messages, so back() is the last line the engine wrote. Lines under other
// tags don't count.
std::vector<Logged> engineLog(const std::vector<host::LogMessage>& all) {
  std::vector<Logged> out;
  for (const auto& m : all) {
    if (m.tag == "Tavo_Native") out.push_back({m.priority, m.text});
  }
  return out;
}

TEST_F(OverstateLoad, ModelLoadsAndIsTraced) {
  const std::string path = asset("model.txt");
  host::startLogCapture();
  EXPECT_EQ(0, loadModel(path.c_str()));
  const std::vector<Logged> log = engineLog(host::stopLogCapture());
  ASSERT_EQ(1u, log.size());
  EXPECT_EQ(ANDROID_LOG_DEBUG, log[0].priority);
  EXPECT_EQ("faceLum_makeup_load_overstatemodel modelFile = " + path, log[0].text);
}

TEST_F(OverstateLoad, UnreadableModelIsAnErrorAndTheLoadedModelStays) {
  ASSERT_EQ(0, loadModel(asset("model.txt").c_str()));
  // One point short of the 95 needed, which tests the limit itself and not just a broken file.
  const std::string shortFile = testsupport::shortAssetCopy("overstate/face_long.txt", 94);
  const std::string missing = asset("missing.txt");
  // The rows hold bare pointers into missing and shortFile, so those strings must outlive the
  // loop.
  struct Case {
    const char* name;
    const char* path;
    const char* logged;  // start of the error line
  } cases[] = {
      {"missing", missing.c_str(), "faceLum_makeup_load_overstatemodel cannot open "},
      {"94 lines", shortFile.c_str(), "faceLum_makeup_load_overstatemodel "},
      {"null", nullptr, "faceLum_makeup_load_overstatemodel modelFile = null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::startLogCapture();
    EXPECT_EQ(-1, loadModel(c.path));
    const std::vector<Logged> log = engineLog(host::stopLogCapture());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(ANDROID_LOG_ERROR, log.back().priority);
    // rfind with position 0 can match only at the start: it gives 0 if the line begins with the
    // text and npos otherwise.
    EXPECT_EQ(0u, log.back().text.rfind(c.logged, 0)) << log.back().text;
  }
  host::startLogCapture();
  loadModel(shortFile.c_str());
  const std::vector<Logged> log = engineLog(host::stopLogCapture());
  ASSERT_FALSE(log.empty());
  EXPECT_NE(std::string::npos, log.back().text.find("holds 94 of 95 points")) << log.back().text;

  // Logging off: the same answers, nothing written.
  setLogable(false);
  host::startLogCapture();
  EXPECT_EQ(-1, loadModel(missing.c_str()));
  EXPECT_EQ(0, loadModel(asset("model.txt").c_str()));
  EXPECT_TRUE(engineLog(host::stopLogCapture()).empty());
}

TEST_F(OverstateLoad, FaceIsSetClearedAndRefusedWhole) {
  const std::string path = asset("face_long.txt");
  host::startLogCapture();
  setFace(path.c_str());
  std::vector<Logged> log = engineLog(host::stopLogCapture());
  ASSERT_EQ(1u, log.size());
  EXPECT_EQ(ANDROID_LOG_ERROR, log[0].priority);  // the trace of this call is logged as an error
  EXPECT_EQ("faceLum_makeup_set_overstateface overstateFaceFile = " + path, log[0].text);

  host::startLogCapture();
  setFace(nullptr);
  log = engineLog(host::stopLogCapture());
  ASSERT_EQ(1u, log.size());
  EXPECT_EQ(ANDROID_LOG_ERROR, log[0].priority);
  EXPECT_EQ("faceLum_makeup_set_overstateface overstateFaceFile = null", log[0].text);
  setFace(nullptr);  // also when none is set

  // A short or missing file leaves no face (transfer off) and says why.
  for (const std::string& bad :
       {testsupport::shortAssetCopy("overstate/face_long.txt", 50), asset("missing.txt")}) {
    // Set outside the capture, so its trace isn't counted, and the bad file then has a face to
    // clear.
    setFace(path.c_str());
    host::startLogCapture();
    setFace(bad.c_str());
    log = engineLog(host::stopLogCapture());
    // log[0] is the trace of the call and log[1] the reason for the refusal.
    ASSERT_EQ(2u, log.size()) << bad;
    EXPECT_EQ(ANDROID_LOG_ERROR, log[1].priority);
    EXPECT_NE(std::string::npos, log[1].text.find("no face set")) << log[1].text;
  }
}

}  // namespace
