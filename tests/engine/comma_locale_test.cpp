#include <gtest/gtest.h>
#include <locale.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "beauty/skin_model.h"
#include "captured_log.h"
#include "gl_context.h"
#include "image_io.h"
#include "shape/point_file.h"

// A process whose locale writes decimal commas (as a JVM sets the user's): the engine's numbers
// stay numbers with a '.' in its log lines, its point files and its generated shaders.
namespace {

class CommaLocaleTest : public testgl::GlTest {
 protected:
  static void SetUpTestSuite() {
    // A locale of the test's own, compiled from glibc's sources, so no system locale is needed.
    const std::filesystem::path dir = std::filesystem::path(VELMORA_TEST_OUTPUT_DIR) / "locales";
    std::filesystem::create_directories(dir);
    const std::string command =
        "localedef -i de_DE -c -f UTF-8 " + (dir / "de_DE.UTF-8").string() + " >/dev/null 2>&1";
    compiled = std::system(command.c_str()) == 0 || std::filesystem::exists(dir / "de_DE.UTF-8");
    setenv("LOCPATH", dir.c_str(), 1);
  }
  void SetUp() override {
    testgl::GlTest::SetUp();
    if (!compiled || setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
      GTEST_SKIP() << "no comma-decimal locale could be made here (localedef and glibc's de_DE source)";
    }
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    ASSERT_STREQ(text, "1,5") << "the process writes commas now";
  }
  void TearDown() override {
    setlocale(LC_ALL, "C");
    testgl::GlTest::TearDown();
  }
  static bool compiled;
};

bool CommaLocaleTest::compiled = false;

TEST_F(CommaLocaleTest, LogLinesWriteAPoint) {
  testsupport::CapturedLog log;
  log.logger().debug("softLevel = %f", 0.5);
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_EQ(log.messages()[0].text, "softLevel = 0.500000");
}

TEST_F(CommaLocaleTest, PointFilesReadAPoint) {
  const std::string path = testsupport::scratchPath("points.txt");
  {
    std::ofstream out(path);
    for (int i = 0; i < 95; ++i) out << "231.5 402.25\n";
  }
  float points[velmora::mesh::kMeshPointFloats];
  ASSERT_EQ(velmora::shape::readPointFile(path.c_str(), points), velmora::shape::PointFileStatus::Complete);
  EXPECT_EQ(points[0], 231.5f);
  EXPECT_EQ(points[1], 402.25f);
}

TEST_F(CommaLocaleTest, GeneratedShadersCompile) {
  testsupport::CapturedLog log;
  velmora::beauty::AdaptiveSkinMask mask(log.logger());
  mask.onInit();
  EXPECT_TRUE(mask.ready());
  EXPECT_TRUE(log.messages().empty());
  mask.onDestroy();
}

}  // namespace
