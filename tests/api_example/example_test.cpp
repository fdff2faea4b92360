#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "api_calls.h"
#include "emulator.h"
#include "gl_context.h"
#include "image_io.h"
#include "jvm.h"
#include "still_model.h"

namespace {

constexpr float kSoft = 0.8f, kWhite = 0.5f, kFace = 0.6f, kEye = 0.5f, kRatio = 0.45f;

int run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The example program, through the emulator in a cross build.
std::string exampleProgram() {
  std::string command;
  for (const std::string& word : testsupport::emulatorCommand()) command += word + ' ';
  return command + VELMORA_EXAMPLE_DIR + "/velmora_photo_example";
}

// The desktop example, built against the installed package, and drawBitmap through the Java API
// give the same photo for the same inputs.
TEST(DesktopExample, PhotoEqualsTheJavaApisDrawBitmap) {
  const std::string portraitPath = testsupport::assetPath("portrait.png");
  const std::string lookupPath = testsupport::assetPath("lut/whitening.png");
  const std::vector<float> landmarks = testjvm::portraitLandmarks();
  ASSERT_EQ(landmarks.size(), 190u);
  const std::string landmarksPath = testsupport::scratchPath("portrait.landmarks95.txt");
  {
    std::ofstream out(landmarksPath);
    out << std::setprecision(9);  // every float back as it was
    for (size_t i = 0; i < landmarks.size(); i += 2) out << landmarks[i] << ' ' << landmarks[i + 1] << '\n';
  }
  const std::string outPath = testsupport::scratchPath("example.png");
  // The numbers in the classic locale: the VM may have set a locale whose decimal mark is a comma.
  std::ostringstream command;
  command << exampleProgram() << ' ' << portraitPath << ' ' << outPath << ' ' << lookupPath << ' '
          << landmarksPath << " --soft " << kSoft << " --white " << kWhite << " --face " << kFace << " --eye "
          << kEye << " --ratio " << kRatio << " --whole-frame";
  ASSERT_EQ(run(command.str()), 0) << command.str();
  const testsupport::Image fromExample = testsupport::loadPng(outPath);

  // The Java side, as an app calls it: a slot gives the lookup copy, then the photo in place.
  testgl::GlContext gl;
  ASSERT_TRUE(gl.ok());
  ASSERT_TRUE(testjvm::loadVelmora());
  const testsupport::Image portrait = testsupport::loadPng(portraitPath);
  const jint slot = testjvm::initOesSlot(testsupport::loadPng(lookupPath));
  ASSERT_GE(slot, 0);
  jobject bitmap = testjvm::createBitmap(portrait.width, portrait.height, testjvm::BitmapConfig::ARGB_8888);
  testjvm::setBitmapPixels(bitmap, portrait.rgba);
  jfloatArray points = testjvm::floatArray(landmarks);
  EXPECT_EQ(testjvm::callApiInt(
                "drawBitmap", "(Landroid/graphics/Bitmap;IIIIII[FFFFFF)I", bitmap, portrait.width,
                portrait.height, 3, 0, 0, 1, points, static_cast<double>(kSoft), static_cast<double>(kWhite),
                static_cast<double>(kFace), static_cast<double>(kEye), static_cast<double>(kRatio)),
            0);
  const std::vector<uint8_t> fromJava = testjvm::bitmapPixels(bitmap);
  testjvm::callApiInt("release", "(I)I", slot);

  ASSERT_EQ(fromExample.width, portrait.width);
  ASSERT_EQ(fromExample.height, portrait.height);
  EXPECT_EQ(fromExample.rgba, fromJava) << "the example's photo differs from drawBitmap's";
  const stillmodel::Difference changed = stillmodel::compare(portrait, fromExample, 2, false);
  EXPECT_GT(changed.pixelsOver, 1000) << "the photo was beautified at all";

  // The 68-point file of the portrait gives the same photo: the example converts it as Java does.
  std::ostringstream with68;
  with68 << exampleProgram() << ' ' << portraitPath << ' ' << outPath << ' ' << lookupPath << ' '
         << testsupport::assetPath("portrait.ibug68.txt") << " --soft " << kSoft << " --white " << kWhite
         << " --face " << kFace << " --eye " << kEye << " --ratio " << kRatio << " --whole-frame";
  ASSERT_EQ(run(with68.str()), 0) << with68.str();
  EXPECT_EQ(testsupport::loadPng(outPath).rgba, fromJava);
}

}  // namespace
