/*
 * Sends out-of-range sizes, short buffers, non-finite numbers and odd file paths into the API and
 * compares the answers with tables of expected results. Each table row holds a call, its code and
 * its exact error lines; HostileCases::run marks the camera output, makes a fresh Bitmap, captures
 * the log around the call and then compares. Rows of one test share slot 0, the input texture and
 * the GL context and run in table order, so a row that changes any of these has to put it back.
 * The last test measures resident memory instead of using rows.
 */
#include <android/log.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gl_context.h"
#include "host/log_capture.h"
#include "hostile_calls.h"
#include "image_io.h"
#include "still_model.h"

// An attacker's calls of the Java API, one row each: what it answers, the error lines it writes,
// and that a refused call leaves the app's output, its Bitmap and its GL context as they were.
namespace {

using namespace hostile;
// NaN compares unequal to everything, itself included, so the cases check what was drawn and
// logged, not the value.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The engine's error lines, in order.
std::vector<std::string> errorLines(const std::vector<host::LogMessage>& log) {
  std::vector<std::string> lines;
  for (const host::LogMessage& m : log) {
    // Both tag and priority have to match, so lines of other tags and lower priorities never count
    // against a row.
    if (m.tag == "Tavo_Native" && m.priority == ANDROID_LOG_ERROR) lines.push_back(m.text);
  }
  return lines;
}

// Colour bytes follow (i * 37) % 251 and every fourth byte is alpha 255: the first pixel is 0, 37,
// 74, 255 and the second starts at 148. Neighbouring pixels differ, so a missing or shifted part
// of a drawing shows in a byte comparison.
std::vector<uint8_t> opaquePattern(int width, int height) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>((i * 37) % 251);
  return rgba;
}

// Both streams close on return, so the copy is written out before a load opens it.
void copyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
}

// What a refused call must leave as it was.
enum class Untouched { kNothing, kCameraOutput, kPhoto };

// One call and what it must answer. errors is compared whole and in order, so an extra line fails
// the row just as a missing one does, and an empty list means the call logs no error. untouched
// counts only when code is not 0.
struct Row {
  std::string name;
  std::function<jint()> call;
  jint code;
  std::vector<std::string> errors;
  Untouched untouched = Untouched::kNothing;
  // Further checks of a call that succeeded, after the row's own.
  std::function<void()> check = nullptr;
};

// Holds what the rows share: slot 0 made with the identity lookup, a 64 x 64 input texture, a
// render target of the same size, and the portrait with its landmarks. gtest builds a new fixture
// for each TEST_F, but all rows within one test use the same one.
class HostileCases : public testgl::GlTest {
 protected:
  void SetUp() override {
    testgl::GlTest::SetUp();
    ASSERT_TRUE(testjvm::loadVelmora());
    env = testjvm::env();
    // Local references made by the fixture and the rows live in this frame until TearDown. It has
    // guaranteed room for 64, which is why the helpers delete their Bitmaps and strings instead of
    // letting them pile up.
    ASSERT_EQ(env->PushLocalFrame(64), 0);
    const testsupport::Image lookup = stillmodel::identityLookup();
    identity = bitmapOf(lookup.rgba, lookup.width, lookup.height);
    // The answer has to be slot 0, since Frame::slot defaults to 0 and TearDown releases 0.
    ASSERT_EQ(init(identity, lookup.width, lookup.height), 0);
    ASSERT_EQ(testjvm::callApiInt("setUseOES", "(II)I", 0, 0), 0);
    input = testgl::makeTexture2D(kSize, kSize, opaquePattern(kSize, kSize).data());
    target = testgl::makeRenderTarget(kSize, kSize);
    // Points slot 0 at the test's own framebuffer, which is what output() reads back.
    ASSERT_EQ(testjvm::callApiInt("setFrameBuffer", "(II)I", 0, static_cast<int>(target.framebuffer)), 0);
    glViewport(0, 0, kSize, kSize);
    face = testjvm::portraitLandmarks();
    ASSERT_EQ(face.size(), 190u);
    // Scales by 64 / 512 = 0.125, so a landmark at x = 256 lands at 32, the middle of the camera
    // frame. The photo rows load the landmarks again, unscaled, because they draw the portrait at
    // its full size.
    for (float& v : face) v *= kSize / 512.0f;  // the portrait is 512 x 512
    photoPixels = testsupport::loadPng(testsupport::assetPath("portrait.png"));
    ASSERT_GT(photoPixels.width, 0);
  }
  void TearDown() override {
    // The slot and the GL objects go before the base TearDown, which runs last.
    release(0);
    glDeleteTextures(1, &input);
    testgl::deleteRenderTarget(target);
    env->PopLocalFrame(nullptr);
    testgl::GlTest::TearDown();
  }

  // The result is a local reference that the caller owns; rgba has to hold width * height * 4
  // bytes.
  jobject bitmapOf(const std::vector<uint8_t>& rgba, int width, int height) {
    jobject bitmap = testjvm::createBitmap(width, height, testjvm::BitmapConfig::ARGB_8888);
    testjvm::setBitmapPixels(bitmap, rgba);
    return bitmap;
  }

  // A frame every entry accepts: the default slot, sizes and quad with the input texture, and
  // points null, which means no face.
  Frame frame() const {
    Frame f;
    f.texture = static_cast<int>(input);
    return f;
  }
  // Fills the target with a colour no expected drawing has: its alpha is 17, while drawn pixels
  // have 255. That is how the 1 x 1 row can tell its one pixel was drawn. glClear does not depend
  // on the viewport, so the whole target is marked.
  void markOutput() {
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glClearColor(7 / 255.0f, 77 / 255.0f, 177 / 255.0f, 17 / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  std::vector<uint8_t> output() { return testgl::readTarget(target, kSize, kSize); }
  // Has to keep the same four bytes as markOutput; n / 255.0f is stored in an 8-bit channel as n
  // again, so the comparison can be exact.
  std::vector<uint8_t> markedOutput() const {
    std::vector<uint8_t> pixels(static_cast<size_t>(kSize) * kSize * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
      pixels[i] = 7, pixels[i + 1] = 77, pixels[i + 2] = 177, pixels[i + 3] = 17;
    }
    return pixels;
  }
  // The camera output after a draw of f (the output marked first).
  std::vector<uint8_t> drawn(Entry entry, const Frame& f) {
    markOutput();
    // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    EXPECT_EQ(draw(entry, f), 0);
    return output();
  }
  // The portrait after drawBitmap with p.
  std::vector<uint8_t> photographed(const Photo& p) {
    // Works on a Bitmap of its own, so the row's photo is not drawn over.
    jobject bitmap = bitmapOf(photoPixels.rgba, photoPixels.width, photoPixels.height);
    EXPECT_EQ(drawBitmap(bitmap, photoPixels.width, photoPixels.height, p), 0);
    std::vector<uint8_t> pixels = testjvm::bitmapPixels(bitmap);
    env->DeleteLocalRef(bitmap);
    return pixels;
  }

  // Takes one row through a fixed order: known starting state, the call alone under log capture,
  // the comparisons, a saved copy of both pictures, then the row's own check. The check runs
  // whenever it is set, also after a refused call, as in the row for init without a context.
  void run(const Row& row) {
    SCOPED_TRACE(row.name);
    markOutput();
    photo = bitmapOf(photoPixels.rgba, photoPixels.width, photoPixels.height);
    // Sets framebuffer and viewport again for each row, since an earlier call or check may have
    // left others.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, kSize, kSize);
    // The capture spans the call alone, so lines logged while making the Bitmap or by a later
    // check are not counted.
    host::startLogCapture();
    const jint code = row.call();
    const std::vector<std::string> errors = errorLines(host::stopLogCapture());
    EXPECT_EQ(code, row.code);
    EXPECT_EQ(errors, row.errors);
    // GL keeps an error pending until glGetError reads it, so one left by the call would otherwise
    // surface in the app's own next query.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "nothing left pending in the app's context";
    if (row.code != 0 && row.untouched == Untouched::kCameraOutput) {
      EXPECT_EQ(output(), markedOutput()) << "the output framebuffer is untouched";
    }
    if (row.code != 0 && row.untouched == Untouched::kPhoto) {
      EXPECT_EQ(testjvm::bitmapPixels(photo), photoPixels.rgba) << "the Bitmap is untouched";
    }
    // Saved before the check, because drawn() marks and redraws the same target; comparing with
    // output() afterwards would compare the second drawing with itself.
    lastOutput = output();
    lastPhoto = testjvm::bitmapPixels(photo);
    if (row.check) row.check();
    // Freed for each row, so the tables do not use up the fixture's local frame.
    env->DeleteLocalRef(photo);
    photo = nullptr;
  }

  JNIEnv* env = nullptr;
  jobject identity = nullptr;
  GLuint input = 0;
  testgl::RenderTarget target;
  std::vector<float> face;
  testsupport::Image photoPixels;
  // Set only while run is at work, so a row's call has to read it when called, not when the table
  // is built.
  jobject photo = nullptr;  // a fresh copy of the portrait for each row
  std::vector<uint8_t> lastOutput, lastPhoto;
};

// Builds the expected refusal from the running driver's limits, so the rows hold on any GPU. The
// bound on each side is the smaller of texture size and viewport size: with textures up to 16384
// and viewports up to 8192 x 8192 the line ends in 8192x8192. It needs a current context, which
// holds while the tables are built.
std::string sizeLine(const char* entry, int width, int height) {
  GLint texture = 0;
  GLint viewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  return std::string(entry) + " outWidth=" + std::to_string(width) + ", outHeight=" + std::to_string(height) +
         " outside 1x1.." + std::to_string(std::min(texture, viewport[0])) + "x" +
         std::to_string(std::min(texture, viewport[1])) + " return -1";
}

// The camera calls: sizes, buffers, landmarks, levels and GL state.
TEST_F(HostileCases, CameraCalls) {
  // Makes the call for a given output size. Flag 3 and a real face are set so that nothing but the
  // size differs from an ordinary draw.
  const auto sized = [this](Entry entry, int width, int height) {
    return [this, entry, width, height] {
      Frame f = frame();
      f.outWidth = width;
      f.outHeight = height;
      f.points = &face;
      f.flag = 3;
      return draw(entry, f);
    };
  };
  // From here on this name hides the function draw, hence the hostile::draw in the rows below.
  // drawFrame and drawFrameV2 both log under this name; only the overstate call has its own.
  const char* draw = "faceLum_makeup_draw";
  const char* overstate = "faceLum_makeup_draw_overstate";
  std::vector<float> nanFace = face;
  nanFace[0] = kNan;
  std::vector<float> infFace = face;
  // Landmarks are x, y pairs, so the y of landmark 60 is at 60 * 2 + 1 = 121. The two arrays put
  // the bad value at the very start and deep inside, so a check of the first element alone would
  // not pass both rows.
  infFace[121] = -kInf;
  // The lambdas may hold references to the arrays above, because the rows run before this function
  // returns.
  const std::vector<Row> rows = {
      // 1: sizes past what any driver holds used to reach glTexImage2D and kill the process.
      {"drawFrame, outWidth Integer.MAX_VALUE",
       sized(Entry::kDrawFrame, INT_MAX, kSize),
       -1,
       {sizeLine(draw, INT_MAX, kSize)},
       Untouched::kCameraOutput},
      {"drawFrameV2, outHeight 33554432",
       sized(Entry::kDrawFrameV2, kSize, 33554432),
       -1,
       {sizeLine(draw, kSize, 33554432)},
       Untouched::kCameraOutput},
      {"drawOverstateFrame, outWidth 33554432",
       sized(Entry::kDrawOverstateFrame, 33554432, kSize),
       -1,
       {sizeLine(overstate, 33554432, kSize)},
       Untouched::kCameraOutput},
      // 2: past the context's limits.
      {"drawFrame, 16385 x 64",
       sized(Entry::kDrawFrame, 16385, kSize),
       -1,
       {sizeLine(draw, 16385, kSize)},
       Untouched::kCameraOutput},
      {"drawFrameV2, 65536 x 65536",
       sized(Entry::kDrawFrameV2, 65536, 65536),
       -1,
       {sizeLine(draw, 65536, 65536)},
       Untouched::kCameraOutput},
      // 11: sizes without pixels; one pixel draws, with nothing left pending.
      {"drawFrame, 0 x 0",
       sized(Entry::kDrawFrame, 0, 0),
       -1,
       {sizeLine(draw, 0, 0)},
       Untouched::kCameraOutput},
      {"drawOverstateFrame, -1 x -1",
       sized(Entry::kDrawOverstateFrame, -1, -1),
       -1,
       {sizeLine(overstate, -1, -1)},
       Untouched::kCameraOutput},
      {"drawFrame, 1 x 1",
       sized(Entry::kDrawFrame, 1, 1),
       0,
       {},
       Untouched::kNothing,
       [this] { EXPECT_EQ(lastOutput[3], 255) << "the one pixel is drawn"; }},
      {"drawFrameV2, 1 x 1", sized(Entry::kDrawFrameV2, 1, 1), 0, {}},
      // 8: a quad buffer of 3 floats used to be read as 8, zero-filled.
      {"drawFrame, jVerx of 3 floats",
       [this] {
         Frame f = frame();
         // Only the positions are short; frag keeps its 8 floats, so the line has to report 3 and
         // 8.
         f.verx = {-1, -1, 1};
         return hostile::draw(Entry::kDrawFrame, f);
       },
       -1,
       {"faceLum_makeup_draw jVerxLength=3, jFragLength=8 return -1"},
       Untouched::kCameraOutput},
      {"drawOverstateFrame, jFrag of 7 floats",
       [this] {
         Frame f = frame();
         // One float short of the 8 that four corners need, the closest miss.
         f.frag = {0, 0, 1, 0, 0, 1, 1};
         return hostile::draw(Entry::kDrawOverstateFrame, f);
       },
       -1,
       {"faceLum_makeup_draw_overstate jVerxLength=8, jFragLength=7 return -1"},
       Untouched::kCameraOutput},
      // 9: one non-finite landmark left most of the frame undrawn.
      {"drawFrame, landmark 0 NaN",
       [this, &nanFace] {
         Frame f = frame();
         f.flag = 3;
         f.points = &nanFace;
         return hostile::draw(Entry::kDrawFrame, f);
       },
       0,
       {"faceLum_makeup_draw jPoints[0] = nan is not finite: drawn without a face"},
       Untouched::kNothing,
       [this] {
         // The same flag with points null: the bytes have to be equal, so the bad landmark may
         // change nothing but the log.
         Frame f = frame();
         f.flag = 3;
         EXPECT_EQ(lastOutput, drawn(Entry::kDrawFrame, f)) << "drawn as without a face";
       }},
      {"drawFrameV2, landmark 60 y -Infinity",
       [this, &infFace] {
         Frame f = frame();
         // The default flag stays, since drawFrameV2 does not take one.
         f.points = &infFace;
         return hostile::draw(Entry::kDrawFrameV2, f);
       },
       0,
       {"faceLum_makeup_draw jPoints[121] = -inf is not finite: drawn without a face"},
       Untouched::kNothing,
       [this] { EXPECT_EQ(lastOutput, drawn(Entry::kDrawFrameV2, frame())) << "drawn as without a face"; }},
      // Levels that are not finite.
      {"drawFrame, softLevel NaN",
       [this] {
         Frame f = frame();
         f.soft = kNan;
         return hostile::draw(Entry::kDrawFrame, f);
       },
       0,
       {"faceLum_makeup_draw softLevel = nan is not finite, drawn as 0"},
       Untouched::kNothing,
       [this] {
         // Every other value is as in the call, so NaN has to draw exactly what level 0 draws.
         Frame f = frame();
         f.soft = 0.0f;
         EXPECT_EQ(lastOutput, drawn(Entry::kDrawFrame, f));
       }},
      {"drawOverstateFrame, overstateLevel +Infinity",
       [this] {
         Frame f = frame();
         f.flag = 3;
         f.points = &face;
         // level reaches drawOverstateFrame as a single parameter, so a single line is expected.
         f.level = kInf;
         return hostile::draw(Entry::kDrawOverstateFrame, f);
       },
       0,
       {"faceLum_makeup_draw_overstate overstateLevel = inf is not finite, drawn as 0"},
       Untouched::kNothing,
       [this] {
         Frame f = frame();
         f.flag = 3;
         f.points = &face;
         f.level = 0.0f;
         EXPECT_EQ(lastOutput, drawn(Entry::kDrawOverstateFrame, f));
       }},
      // 13: softLevel 0 on a flat area keeps the source (identity lookup, no whitening).
      {"drawFrame, softLevel 0 on a flat frame",
       [this] {
         // All four channels are 140, alpha too, while the check expects alpha 255: the colour has
         // to come through and the output has to be opaque.
         const std::vector<uint8_t> flat(static_cast<size_t>(kSize) * kSize * 4, 140);
         glBindTexture(GL_TEXTURE_2D, input);
         // Replaces the pixels in place, so the texture keeps its name and frame() still points to
         // it.
         glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, flat.data());
         glBindTexture(GL_TEXTURE_2D, 0);
         Frame f = frame();
         f.soft = 0.0f;
         f.white = 0.0f;
         return hostile::draw(Entry::kDrawFrame, f);
       },
       0,
       {},
       Untouched::kNothing,
       [this] {
         for (size_t i = 0; i < lastOutput.size(); ++i) {
           // One step of tolerance allows for rounding between 8-bit values and shader floats.
           // ASSERT ends the loop at the first wrong byte, where EXPECT could report up to 16384
           // of them.
           ASSERT_NEAR(lastOutput[i], i % 4 == 3 ? 255 : 140, 1) << "byte " << i;
         }
         // Puts the pattern back, since the rows after this one draw from the same texture.
         glBindTexture(GL_TEXTURE_2D, input);
         const std::vector<uint8_t> pattern = opaquePattern(kSize, kSize);
         glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pattern.data());
         glBindTexture(GL_TEXTURE_2D, 0);
       }},
      // 11: release used to leave its deleted program current in the app's context.
      {"init, drawFrame and release of a second slot",
       [this] {
         // Slot 0 belongs to the fixture, so the next one made is 1.
         const jint slot = init(identity, 512, 512);
         EXPECT_EQ(slot, 1);
         EXPECT_EQ(testjvm::callApiInt("setUseOES", "(II)I", slot, 0), 0);
         Frame f = frame();
         f.slot = slot;
         f.flag = 3;
         f.points = &face;
         EXPECT_EQ(hostile::draw(Entry::kDrawFrame, f), 0);
         // The row's code is that of release; the steps before it are checked on the spot.
         return release(slot);
       },
       0,
       {},
       Untouched::kNothing,
       [] {
         // Starts at -1 so that a query that wrote nothing is not taken for 0, which means no
         // program.
         GLint current = -1;
         glGetIntegerv(GL_CURRENT_PROGRAM, &current);
         EXPECT_EQ(current, 0) << "no program of the released slot stays current";
       }},
      // 12: a lookup too small for the table was taken, and every photo then failed.
      {"init(lookup, 1, 1)",
       [this] { return init(identity, 1, 1); },
       -1,
       {"faceLum_makeup_init 1x1 cannot hold the 512x512 lookup table", "Load filter Bitmap error!"}},
      // 13: init with no context answered with a slot that drew nothing.
      {"init with no GL context current",
       [this] {
         // Takes the context away from this thread for the one init call.
         EXPECT_TRUE(eglMakeCurrent(gl->display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
         const jint slot = init(identity, 512, 512);
         // Made current again before returning, because run reads glGetError and the target right
         // after the call.
         gl->makeCurrent();
         return slot;
       },
       -3,
       {"faceLum_makeup_init no GL context is current on this thread; no slot is made return -3"},
       Untouched::kNothing,
       [this] {
         // Slot 0 is in use and slot 1 was released by an earlier row, so 1 is the next free
         // number. Another answer would mean that a refused init had kept a slot. It is released
         // at once to leave the fixture as it was.
         EXPECT_EQ(init(identity, 512, 512), 1) << "no slot was taken";
         release(1);
       }},
  };
  for (const Row& row : rows) run(row);
}

// drawBitmap with levels and landmarks that are not finite.
TEST_F(HostileCases, PhotoCalls) {
  // Unscaled, in the pixels of the 512 x 512 portrait, unlike the fixture's face.
  const std::vector<float> portraitFace = testjvm::portraitLandmarks();
  std::vector<float> nanFace = portraitFace;
  nanFace[0] = kNan;
  // Copies p but reads photo through this at call time, because run makes the Bitmap long after
  // the table is built.
  const auto photoWith = [this](Photo p) {
    return [this, p] { return drawBitmap(photo, photoPixels.width, photoPixels.height, p); };
  };
  Photo softInf;
  softInf.points = portraitFace;
  softInf.soft = kInf;
  Photo whiteNan;
  whiteNan.points = portraitFace;
  whiteNan.white = kNan;
  Photo faceNegInf;
  faceNegInf.points = portraitFace;
  faceNegInf.face = -kInf;
  Photo pointNan;
  pointNan.points = nanFace;
  // Two things are wrong at once. Only the line about the flag is expected, which shows that the
  // flag is checked before the levels.
  Photo badFlag;
  badFlag.flag = 9;
  badFlag.soft = kNan;
  const std::vector<Row> rows = {
      // 10: non-finite levels gave an all-black photo.
      {"softLevel +Infinity",
       photoWith(softInf),
       0,
       {"faceLum_makeup_drawBitmap softLevel = inf is not finite, drawn as 0"},
       Untouched::kNothing,
       [this, softInf] {
         // Copies the row's arguments and replaces only the bad level, so the two photos have to
         // match byte for byte.
         Photo zero = softInf;
         zero.soft = 0.0f;
         EXPECT_EQ(lastPhoto, photographed(zero));
       }},
      {"whiteLevel NaN",
       photoWith(whiteNan),
       0,
       {"faceLum_makeup_drawBitmap whiteLevel = nan is not finite, drawn as 0"},
       Untouched::kNothing,
       [this, whiteNan] {
         Photo zero = whiteNan;
         zero.white = 0.0f;
         EXPECT_EQ(lastPhoto, photographed(zero));
       }},
      {"faceLevel -Infinity",
       photoWith(faceNegInf),
       0,
       {"faceLum_makeup_drawBitmap faceLevel = -inf is not finite, drawn as 0"},
       Untouched::kNothing,
       [this, faceNegInf] {
         Photo zero = faceNegInf;
         zero.face = 0.0f;
         EXPECT_EQ(lastPhoto, photographed(zero));
       }},
      // 9 for photos: a non-finite landmark is no face; flag 3 then draws as 1.
      {"landmark 0 NaN",
       photoWith(pointNan),
       0,
       {"faceLum_makeup_drawBitmap jPoints[0] = nan is not finite: drawn without a face"},
       Untouched::kNothing,
       [this, pointNan] {
         Photo noFace = pointNan;
         // An empty vector is passed as a null array, the ordinary way to say there is no face.
         noFace.points.clear();
         noFace.flag = 1;
         EXPECT_EQ(lastPhoto, photographed(noFace));
       }},
      // Refused before the levels are looked at: one line, the Bitmap untouched.
      {"flag 9 with a NaN level",
       photoWith(badFlag),
       -5,
       {"drawBitmap: flag 9 is not one of 0..3"},
       Untouched::kPhoto},
  };
  for (const Row& row : rows) run(row);
}

// A FIFO nobody writes to: the load must not wait for a writer. Should it block in open(), the
// watchdog opens the FIFO for writing to set it free, and the row fails instead of hanging.
class FifoWatchdog {
 public:
  // The thread starts in the constructor body, when the mutex, the condition and the flags it uses
  // are already built.
  explicit FifoWatchdog(std::string path) : path_(std::move(path)) {
    thread_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      // The predicate covers both a wake-up without cause and a destructor that set done_ before
      // the wait began. The body runs only if 20 seconds pass without done_.
      if (!done_changed_.wait_for(lock, std::chrono::seconds(20), [this] { return done_; })) {
        // Set before the FIFO is opened, so the flag is already true when a blocked load comes
        // free and the test asks fired().
        fired_ = true;
        // With O_NONBLOCK this open fails at once if no reader is there, so the watchdog cannot
        // hang itself. If a reader is waiting in open(), it succeeds and frees that reader; the
        // close then gives it end of file.
        const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
      }
    });
  }
  ~FifoWatchdog() {
    {
      // The lock is dropped before join, since the thread needs the mutex to return from its wait.
      // A load that finishes early thus ends the watchdog at once, not after 20 seconds.
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    done_changed_.notify_all();
    thread_.join();
  }
  bool fired() const { return fired_; }

 private:
  std::string path_;
  std::mutex mutex_;
  std::condition_variable done_changed_;
  bool done_ = false;
  // Atomic because the test reads it without the mutex while the thread may still be running.
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

// The point-file calls: devices, FIFOs, endless lines, and paths as Java holds them.
TEST_F(HostileCases, PointFileCalls) {
  const std::string model = testsupport::assetPath("overstate/model.txt");
  const std::string face = testsupport::assetPath("overstate/face_long.txt");
  const std::string fifo = testsupport::scratchPath("nobody_writes");
  ::unlink(fifo.c_str());
  // mkfifo fails if the path exists, so one left by an earlier run is removed first.
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600)) << std::strerror(errno);
  const std::string gigabyte = testsupport::scratchPath("gigabyte_without_newlines.txt");
  { std::ofstream(gigabyte, std::ios::binary | std::ios::trunc) << "12.5"; }
  ASSERT_EQ(0, ::truncate(gigabyte.c_str(), 1L << 30));  // sparse: a gigabyte without a line feed
  // A valid model whose name holds an emoji (U+1F600), outside the Basic Multilingual Plane.
  const std::string emojiUtf8 = "\xF0\x9F\x98\x80";
  // Serves twice: as the prefix of the file names below and as the directory that one row tries to
  // load.
  const std::string folder = testsupport::scratchPath("");
  const std::string emojiModel = folder + "model_" + emojiUtf8 + ".txt";
  copyFile(model, emojiModel);
  // The file on disk has the four UTF-8 bytes in its name, while the Java string holds the
  // surrogate pair D83D DE00. The load succeeds only if the pair becomes those four bytes.
  const std::u16string emojiPath = utf16OfAscii(folder + "model_") + u"\U0001F600" + u".txt";
  const std::string emojiFace = folder + "face_" + emojiUtf8 + ".txt";
  copyFile(face, emojiFace);
  const std::u16string emojiFacePath = utf16OfAscii(folder + "face_") + u"\U0001F600" + u".txt";
  // The part before the NUL names the valid model, so a path cut there would load and answer 0
  // instead of -1.
  const std::u16string withNul = utf16OfAscii(model) + u'\0' + u".txt";

  // Keeps the path by value and makes the Java string only when the row runs.
  const auto loadModel = [](std::u16string path) {
    return [path] {
      jstring text = javaString(path);
      const jint result = loadOverstateModel(text);
      testjvm::env()->DeleteLocalRef(text);
      return result;
    };
  };
  const auto setFace = [](std::u16string path) {
    return [path] {
      jstring text = javaString(path);
      setOverstateFace(text);
      testjvm::env()->DeleteLocalRef(text);
      // The Java method returns nothing, so the code is a fixed 0 and the error lines alone tell
      // how the call went.
      return 0;
    };
  };
  const std::string kModelCall = "faceLum_makeup_load_overstatemodel ";
  const std::string kFaceCall = "faceLum_makeup_set_overstateface ";
  // This line comes at error priority for every path that gets past the NUL check, so even the
  // successful emoji row expects it.
  const std::string kFaceTrace = "faceLum_makeup_set_overstateface overstateFaceFile = ";
  const std::string kKept = ", the previous model stays, return -1";
  const std::vector<Row> rows = {
      {"loadOverstateModel, a valid file", loadModel(utf16OfAscii(model)), 0, {}},
      // 3: an endless device and a gigabyte in one line were read whole into memory.
      {"loadOverstateModel, /dev/zero",
       loadModel(u"/dev/zero"),
       -1,
       {kModelCall + "/dev/zero is not a regular file" + kKept}},
      {"setOverstateFace, /dev/zero",
       setFace(u"/dev/zero"),
       0,
       {kFaceTrace + "/dev/zero", kFaceCall + "/dev/zero is not a regular file, no face set"}},
      {"loadOverstateModel, a gigabyte without line feeds",
       loadModel(utf16OfAscii(gigabyte)),
       -1,
       {kModelCall + gigabyte + " line 1 is longer than 4096 bytes: not a point file" + kKept}},
      {"setOverstateFace, a gigabyte without line feeds",
       setFace(utf16OfAscii(gigabyte)),
       0,
       {kFaceTrace + gigabyte,
        kFaceCall + gigabyte + " line 1 is longer than 4096 bytes: not a point file, no face set"}},
      // 4: a FIFO nobody writes to held open() until a writer came.
      {"loadOverstateModel, a FIFO nobody writes to",
       [&] {
         // Lives just as long as the load: it starts before it and is joined when the lambda
         // returns, after fired() was read.
         FifoWatchdog watchdog(fifo);
         const jint result = loadModel(utf16OfAscii(fifo))();
         EXPECT_FALSE(watchdog.fired()) << "the load waited for a writer";
         return result;
       },
       -1,
       {kModelCall + fifo + " is not a regular file" + kKept}},
      {"setOverstateFace, a FIFO nobody writes to",
       [&] {
         FifoWatchdog watchdog(fifo);
         setFace(utf16OfAscii(fifo))();
         EXPECT_FALSE(watchdog.fired()) << "the load waited for a writer";
         return 0;
       },
       0,
       {kFaceTrace + fifo, kFaceCall + fifo + " is not a regular file, no face set"}},
      {"loadOverstateModel, a directory",
       loadModel(utf16OfAscii(folder)),
       -1,
       {kModelCall + folder + " is not a regular file" + kKept}},
      // 5: the emoji reached the file system as modified UTF-8 (two surrogates) and named no file.
      {"loadOverstateModel, an emoji in the path", loadModel(emojiPath), 0, {}},
      {"setOverstateFace, an emoji in the path", setFace(emojiFacePath), 0, {kFaceTrace + emojiFace}},
      // A NUL inside the Java string would end the path early and name another file.
      {"loadOverstateModel, a NUL in the path",
       loadModel(withNul),
       -1,
       {"faceLum_makeup_load_overstatemodel the path holds a NUL character return -1"}},
      {"setOverstateFace, a NUL in the path",
       setFace(withNul),
       0,
       {"faceLum_makeup_set_overstateface the path holds a NUL character, no face set"}},
  };
  for (const Row& row : rows) run(row);
  ::unlink(fifo.c_str());
  ::unlink(gigabyte.c_str());
}

// Reads one number from the process status: for VmRSS, a line "VmRSS:   5120 kB" gives 5120, as
// stol skips the blanks and stops before the unit. The colon in the prefix keeps a longer field
// name from matching. Without such a field the result is -1.
long statusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.compare(0, prefix.size(), prefix) == 0) return std::stol(line.substr(prefix.size()));
  }
  return -1;
}

// Loading an endless device or a gigabyte-long line takes no memory to speak of: the peak
// resident size while the call runs stays within a few megabytes of what it was before (the
// unbounded reader grew to gigabytes).
TEST_F(HostileCases, EndlessInputsTakeBoundedMemory) {
  const std::string gigabyte = testsupport::scratchPath("gigabyte.txt");
  { std::ofstream(gigabyte, std::ios::binary | std::ios::trunc) << "7"; }
  ASSERT_EQ(0, ::truncate(gigabyte.c_str(), 1L << 30));
  // The device never ends and the file ends after a gigabyte, so neither can be read whole within
  // the bound.
  for (const std::string& path : {std::string("/dev/zero"), gigabyte}) {
    SCOPED_TRACE(path);
    // Resets the peak resident size (VmHWM) to the current one.
    std::ofstream("/proc/self/clear_refs") << "5";
    // Read after the reset, so that the peak and this figure start from about the same level.
    const long before = statusKiB("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    jstring text = env->NewStringUTF(path.c_str());
    EXPECT_EQ(loadOverstateModel(text), -1);
    env->DeleteLocalRef(text);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The peak also counts memory that the call freed before it returned, which the current size
    // would miss.
    const long peak = statusKiB("VmHWM");
    // Rules out the -1 of a missing field, which would make the difference below meaningless.
    ASSERT_GT(before, 0);
    std::printf("load of %s: resident %ld KiB before, peak %ld KiB during (+%ld KiB), %.4f s\n", path.c_str(),
                before, peak, peak - before, seconds);
    // 16 MiB, or 16384 KiB. A peak of 103000 over 100000 before passes with 3000; holding the
    // whole file would add about 1048576.
    constexpr long kBoundKiB = 16 * 1024;
    EXPECT_LT(peak - before, kBoundKiB);
  }
  ::unlink(gigabyte.c_str());
}

}  // namespace
