#include <android/log.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gl_context.h"
#include "image_io.h"
#include "native_api.h"

namespace {

using nativeapi::Api;
using nativeapi::messages;

constexpr int kSize = 64;  // input, output and landmark frame, unless a test says otherwise
constexpr int kLookupSize = 512;

std::vector<uint8_t> inputPattern(int width, int height) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      p[0] = static_cast<uint8_t>(x * 4);
      p[1] = static_cast<uint8_t>(y * 4);
      p[2] = static_cast<uint8_t>((x * 7 + y * 13) & 0xff);
      p[3] = 255;
    }
  }
  return rgba;
}

int maxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) {
    return 256;
  }
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    worst = std::max(worst, std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])));
  }
  return worst;
}

// The portrait's 95 landmarks, scaled from its 512 x 512 picture into a width x height frame.
std::vector<float> portraitLandmarks(int width, int height) {
  std::vector<float> points68 = testsupport::loadPointPairs(testsupport::assetPath("portrait.ibug68.txt"));
  EXPECT_EQ(points68.size(), 136u);
  std::vector<float> points = testjvm::landmarksFrom68(points68);
  for (size_t i = 0; i + 1 < points.size(); i += 2) {
    points[i] *= static_cast<float>(width) / 512.0f;
    points[i + 1] *= static_cast<float>(height) / 512.0f;
  }
  return points;
}

// One live slot on a fresh GL context, an input texture and an output framebuffer.
class DrawFrameTest : public testgl::GlTest {
 protected:
  void SetUp() override {
    testgl::GlTest::SetUp();
    ASSERT_TRUE(testjvm::loadVelmora());
    api = new Api();
    JNIEnv* env = api->env();
    ASSERT_EQ(env->PushLocalFrame(64), 0);
    jobject lookup = testjvm::createBitmap(kLookupSize, kLookupSize, testjvm::BitmapConfig::ARGB_8888);
    testjvm::setBitmapPixels(lookup, std::vector<uint8_t>(kLookupSize * kLookupSize * 4, 128));
    ASSERT_EQ(api->init(lookup, kLookupSize, kLookupSize), 0);
    input = inputPattern(kSize, kSize);
    texture = testgl::makeTexture2D(kSize, kSize, input.data());
    target = testgl::makeRenderTarget(kSize, kSize);
    ASSERT_EQ(api->setUseOES(0, 0), 0);
    ASSERT_EQ(api->setFrameBuffer(0, static_cast<int>(target.framebuffer)), 0);
    glViewport(0, 0, kSize, kSize);
  }
  void TearDown() override {
    if (api != nullptr) {
      api->setLogable(true);
      api->release(0);
      api->env()->PopLocalFrame(nullptr);
      delete api;
    }
    glDeleteTextures(1, &texture);
    testgl::deleteRenderTarget(target);
    testgl::GlTest::TearDown();
  }

  Api::DrawFrame frame(int flag) const {
    Api::DrawFrame a;
    a.flag = flag;
    a.textID = static_cast<int>(texture);
    a.inWidth = a.inHeight = a.outWidth = a.outHeight = kSize;
    return a;
  }

  // The output framebuffer filled with one colour, so a draw that reaches nothing shows.
  void fillTarget(float r, float g, float b, float a) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  std::vector<uint8_t> output() { return testgl::readTarget(target, kSize, kSize); }

  std::vector<uint8_t> draw(const Api::DrawFrame& a) {
    fillTarget(1, 0, 0, 1);
    EXPECT_EQ(api->drawFrame(a), 0);
    return output();
  }

  Api* api = nullptr;
  std::vector<uint8_t> input;
  GLuint texture = 0;
  testgl::RenderTarget target;
};

// Every refused call: its code and its one error line, after the trace.
TEST_F(DrawFrameTest, RefusedCallsAnswerTheirCodeAndOneErrorLine) {
  const std::vector<float> shortMatrix(15, 0.0f);
  struct Case {
    const char* name;
    void (*change)(Api::DrawFrame&);
    jint code;
    const char* error;
  };
  const Case cases[] = {
      {"negative handle", [](Api::DrawFrame& a) { a.handle = -1; }, -2, "faceLum_makeup_draw return -2"},
      {"free slot", [](Api::DrawFrame& a) { a.handle = 4; }, -2, "faceLum_makeup_draw return -2"},
      {"handle past the table", [](Api::DrawFrame& a) { a.handle = 10; }, -2,
       "faceLum_makeup_draw return -2"},
      {"empty jFrag", [](Api::DrawFrame& a) { a.frag.clear(); }, -1,
       "faceLum_makeup_draw jVerxLength=8, jFragLength=0 return -1"},
      {"empty jVerx", [](Api::DrawFrame& a) { a.verx.clear(); }, -1,
       "faceLum_makeup_draw jVerxLength=0, jFragLength=8 return -1"},
      {"null jVerx", [](Api::DrawFrame& a) { a.nullVerx = true; }, -1,
       "faceLum_makeup_draw jVerx=null, jFrag=set return -1"},
      {"null jFrag", [](Api::DrawFrame& a) { a.nullFrag = true; }, -1,
       "faceLum_makeup_draw jVerx=set, jFrag=null return -1"},
      {"null jMatrix", [](Api::DrawFrame& a) { a.nullMatrix = true; }, -1,
       "faceLum_makeup_draw jMatrix=null return -1"},
      {"short jMatrix", [](Api::DrawFrame& a) { a.matrix.resize(15); }, -1,
       "faceLum_makeup_draw jMatrixLength=15 return -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A good draw at 64 x 64 first, then the refused one asks for 48 x 40.
    ASSERT_EQ(api->drawFrame(frame(0)), 0);
    Api::DrawFrame a = frame(0);
    a.outWidth = 48;
    a.outHeight = 40;
    c.change(a);
    host::startLogCapture();
    EXPECT_EQ(api->drawFrame(a), c.code);
    std::vector<host::LogMessage> log = host::stopLogCapture();
    EXPECT_EQ(messages(log, ANDROID_LOG_ERROR), std::vector<std::string>{c.error});
    EXPECT_EQ(messages(log, ANDROID_LOG_DEBUG).size(), 1u) << "the trace comes first, always";
  }
}

TEST_F(DrawFrameTest, TraceNamesEveryArgument) {
  Api::DrawFrame a = frame(1);
  a.inWidth = 720;
  a.inHeight = 1280;
  a.rotate = 3;
  a.flipX = 1;
  a.softLevel = 0.5f;
  a.whiteLevel = 0.25f;
  a.faceLevel = 0.125f;
  a.eyeLevel = 1.0f;
  a.ratioLevel = 2.0f;
  host::startLogCapture();
  EXPECT_EQ(api->drawFrame(a), 0);
  std::vector<std::string> trace = messages(host::stopLogCapture(), ANDROID_LOG_DEBUG);
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_EQ(trace[0],
            "faceLum_makeup_draw handle=0, inWidth=720, inHeight=1280, rotate=3, flipX=1, flipY=0, "
            "outWidth=64, outHeight=64, flag=1, textID=" +
                std::to_string(texture) +
                ", softLevel = 0.500000,whiteLevel = 0.250000, faceLevel = 0.125000, "
                "eyeLevel = 1.000000, ratioLevel = 2.000000");
}

// What the first pass reads of a buffer is its first 8 floats: longer buffers (cut to 100) draw as
// the plain quad does, whatever the rotation, which only moves the landmark frame.
TEST_F(DrawFrameTest, LongBuffersDrawTheirFirstQuad) {
  std::vector<float> longVerx = {-1, -1, 1, -1, -1, 1, 1, 1};
  for (int i = 8; i < 150; ++i) longVerx.push_back(static_cast<float>(i) * 0.5f);
  const std::vector<float> frag12 = {0, 0, 1, 0, 0, 1, 1, 1, 9, 9, 9, 9};
  for (int rotate : {0, 1, 2, 3, 4, -1, -3, 5}) {
    SCOPED_TRACE(rotate);
    Api::DrawFrame a = frame(1);
    a.rotate = rotate;
    a.softLevel = 0.5f;
    const std::vector<uint8_t> plain = draw(a);
    a.verx = longVerx;
    a.frag = frag12;
    EXPECT_EQ(draw(a), plain);
  }
}

// A buffer whose limit is below its capacity cannot be read to its capacity: -1, no pending exception.
TEST_F(DrawFrameTest, BufferWithAShortLimitIsRefused) {
  JNIEnv* env = api->env();
  jobject verx = testjvm::floatBuffer({-1, -1, 1, -1, -1, 1, 1, 1});
  jclass bufferClass = env->FindClass("java/nio/Buffer");
  env->CallObjectMethod(verx, env->GetMethodID(bufferClass, "limit", "(I)Ljava/nio/Buffer;"), 4);
  ASSERT_FALSE(testjvm::takeException());
  jobject frag = testjvm::floatBuffer({0, 0, 1, 0, 0, 1, 1, 1});
  jfloatArray matrix = testjvm::floatArray(std::vector<float>(16, 0.0f));
  jmethodID drawFrame = env->GetStaticMethodID(
      testjvm::apiClass(), "drawFrame", "(IIIIIIIIIILjava/nio/FloatBuffer;Ljava/nio/FloatBuffer;[F[FFFFFF)I");
  host::startLogCapture();
  EXPECT_EQ(env->CallStaticIntMethod(testjvm::apiClass(), drawFrame, 0, kSize, kSize, 0, 0, 0, kSize, kSize,
                                     1, static_cast<jint>(texture), verx, frag, matrix, nullptr, 0.0, 0.0,
                                     0.0, 0.0, 0.0),
            -1);
  EXPECT_EQ(messages(host::stopLogCapture(), ANDROID_LOG_ERROR),
            std::vector<std::string>{
                "faceLum_makeup_draw jVerxLength=8, jFragLength=8, float 4 unreadable return -1"});
  EXPECT_FALSE(env->ExceptionCheck());
}

// Flag 0 puts the input into the output framebuffer unchanged, for 2D and OES input; the texture
// matrix applies to OES input only.
TEST_F(DrawFrameTest, FlagZeroCopiesTheInput) {
  EXPECT_LE(maxDifference(draw(frame(0)), input), 1) << "2D input";

  // Upside down: t' = 1 - t. A 2D input ignores it.
  const std::vector<float> flipT = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};
  Api::DrawFrame flipped = frame(0);
  flipped.matrix = flipT;
  EXPECT_LE(maxDifference(draw(flipped), input), 1) << "2D input ignores the matrix";

  testgl::OesTexture oes = testgl::makeOesTexture(kSize, kSize, input.data());
  ASSERT_NE(oes.texture, 0u);
  ASSERT_EQ(api->setUseOES(0, 1), 0);
  Api::DrawFrame a = frame(0);
  a.textID = static_cast<int>(oes.texture);
  EXPECT_LE(maxDifference(draw(a), input), 1) << "OES input";

  a.matrix = flipT;
  std::vector<uint8_t> upsideDown(input.size());
  const size_t row = kSize * 4;
  for (int y = 0; y < kSize; ++y) {
    std::copy(input.begin() + static_cast<std::ptrdiff_t>((kSize - 1 - y) * row),
              input.begin() + static_cast<std::ptrdiff_t>((kSize - y) * row),
              upsideDown.begin() + static_cast<std::ptrdiff_t>(y * row));
  }
  EXPECT_LE(maxDifference(draw(a), upsideDown), 1) << "OES input through the matrix";
  testgl::deleteOesTexture(oes);
}

// Flags without a meaning draw what flag 0 draws, with or without a face.
TEST_F(DrawFrameTest, UnknownFlagsDrawACopy) {
  const std::vector<float> face = portraitLandmarks(kSize, kSize);
  for (int flag : {4, 5, 7, -1, 1000}) {
    for (bool withFace : {false, true}) {
      SCOPED_TRACE(testing::Message() << "flag " << flag << (withFace ? " with a face" : " without"));
      Api::DrawFrame a = frame(flag);
      a.points = withFace ? &face : nullptr;
      EXPECT_LE(maxDifference(draw(a), input), 1);
    }
  }
}

// A face draws the frame through the reshaped mesh. Without a usable face, flag 2 is flag 0 and
// flag 3 is flag 1, whatever the face levels say.
TEST_F(DrawFrameTest, FlagsTwoAndThreeNeedAUsableFace) {
  const std::vector<float> face = portraitLandmarks(kSize, kSize);
  Api::DrawFrame meshed = frame(2);
  meshed.points = &face;
  meshed.faceLevel = 1.0f;
  meshed.eyeLevel = 1.0f;
  EXPECT_GT(maxDifference(draw(meshed), input), 16) << "a usable face reshapes the frame";

  const std::vector<float> shortFace(face.begin(), face.end() - 1);
  struct Case {
    const char* name;
    const std::vector<float>* points;
    int inWidth, inHeight;
    const char* error;  // nullptr: no error line
  };
  const Case cases[] = {
      {"no landmarks", nullptr, kSize, kSize, nullptr},
      {"189 floats", &shortFace, kSize, kSize,
       "faceLum_makeup_draw jPointsLength=189, needs 190: drawn without a face"},
      {"zero width", &face, 0, kSize, "faceLum_makeup_draw landmark frame 0x64: drawn without a face"},
      {"negative height", &face, kSize, -5, "faceLum_makeup_draw landmark frame 64x-5: drawn without a face"},
  };
  Api::DrawFrame smooth = frame(1);
  smooth.softLevel = 0.8f;
  smooth.whiteLevel = 0.6f;
  smooth.ratioLevel = 1.0f;
  const std::vector<uint8_t> smoothed = draw(smooth);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int flag : {2, 3}) {
      Api::DrawFrame a = flag == 2 ? frame(2) : smooth;
      a.flag = flag;
      a.faceLevel = 1.0f;
      a.eyeLevel = 1.0f;
      a.points = c.points;
      a.inWidth = c.inWidth;
      a.inHeight = c.inHeight;
      host::startLogCapture();
      std::vector<uint8_t> image = draw(a);
      std::vector<std::string> errors = messages(host::stopLogCapture(), ANDROID_LOG_ERROR);
      EXPECT_LE(maxDifference(image, flag == 2 ? input : smoothed), flag == 2 ? 1 : 0) << "flag " << flag;
      EXPECT_EQ(errors, c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{});
    }
  }
}

// The landmark frame follows the rotation: a quarter turn of a 32 x 64 camera image places the
// landmarks in a 64 x 32 frame, exactly as an unturned 64 x 32 image does. (Only a reshaped mesh
// depends on the frame: an undeformed one is the identity.)
TEST_F(DrawFrameTest, QuarterTurnsExchangeTheLandmarkFrame) {
  const std::vector<float> face = portraitLandmarks(64, 32);
  auto meshDraw = [&](int rotate, int inWidth, int inHeight) {
    Api::DrawFrame a = frame(2);
    a.points = &face;
    a.faceLevel = 1.0f;
    a.eyeLevel = 1.0f;
    a.rotate = rotate;
    a.inWidth = inWidth;
    a.inHeight = inHeight;
    return draw(a);
  };
  const std::vector<uint8_t> upright = meshDraw(0, 64, 32);
  EXPECT_EQ(meshDraw(1, 32, 64), upright);
  EXPECT_EQ(meshDraw(3, 32, 64), upright);
  EXPECT_EQ(meshDraw(2, 64, 32), upright);
  EXPECT_GT(maxDifference(meshDraw(0, 32, 64), upright), 16) << "the frame size matters to the mesh";
  EXPECT_GT(maxDifference(meshDraw(2, 32, 64), upright), 16);
}

}  // namespace
