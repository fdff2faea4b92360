/*
 * Checks how landmark text files are read, by writing small files to a scratch path and reading
 * them back. Files of 68 and of 95 points must give the same landmarks as the in-memory adapter,
 * within the rounding of the text. A table of bad inputs then pins down the status and the exact
 * message of each refusal, and that the caller's landmarks stay unchanged.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "image_io.h"
#include "velmora/landmarks.h"

// Landmark text files: the layouts by their number of points or as asked, and what is refused.
namespace {

using velmora::Landmarks;
using velmora::Status;

std::string write(const std::string& name, const std::string& text) {
  const std::string path = testsupport::scratchPath(name);
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // path is returned.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string pointsText(const std::vector<float>& xy, const char* separator = " ") {
  std::string text;
  for (size_t i = 0; i + 1 < xy.size(); i += 2) {
    // std::to_string writes six decimals, so values read back are compared with a tolerance.
    text += std::to_string(xy[i]) + separator + std::to_string(xy[i + 1]) + "\n";
  }
  return text;
}

TEST(LandmarkFile, LayoutsByTheirPointsOrAsAsked) {
  const std::vector<float> p68 = testsupport::loadPointPairs(testsupport::assetPath("portrait.ibug68.txt"));
  Landmarks from68{};
  ASSERT_EQ(velmora::landmarksFrom68(p68.data(), p68.size(), from68), Status::kOk);
  std::vector<float> p95(from68.begin(), from68.end());
  // The leading blank line and the comma with a tab are deliberate: the reader has to accept both.
  const std::string file68 = write("face68.txt", "\n" + pointsText(p68, ",\t"));
  // A comment line as `velmora landmarks --all` writes one before each face.
  const std::string file95 = write("face95.txt", "# face 1: 10 20 30 40\n" + pointsText(p95));
  Landmarks out{};
  ASSERT_TRUE(velmora::readLandmarkFile(file68, velmora::kLandmarkFileAnyLayout, out).ok());
  for (int i = 0; i < velmora::kLandmarkFloats; ++i) EXPECT_NEAR(out[i], from68[i], 1e-3f) << i;
  ASSERT_TRUE(velmora::readLandmarkFile(file95, 95, out).ok());
  for (int i = 0; i < velmora::kLandmarkFloats; ++i) EXPECT_NEAR(out[i], p95[i], 1e-4f) << i;

  // Twenty floats make ten points, a count that fits neither layout.
  const std::string file10 = write("ten.txt", pointsText(std::vector<float>(20, 5.0f)));
  Landmarks untouched;
  untouched.fill(7.0f);
  struct Case {
    std::string path;
    int layout;
    std::string message;
  };
  const std::string fifo = testsupport::scratchPath("pipe.txt");
  ::unlink(fifo.c_str());
  // mkfifo fails if the path exists, hence the unlink before it. Nothing ever writes to this pipe,
  // so a reader that opened it in the ordinary blocking way would hang instead of reporting an
  // error.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const Case cases[] = {
      {file68, 95, file68 + " holds 68 points, not the 95 of layout 95"},
      {file10, velmora::kLandmarkFileAnyLayout,
       file10 + " holds 10 points; a landmark file holds 68 or 95 (one \"x y\" line each)"},
      {write("bad.txt", "1 2\n3\n"), 0,
       testsupport::scratchPath("bad.txt") + " line 2: expected \"x y\", found \"3\""},
      {write("long.txt", std::string(5000, '7')), 0,
       testsupport::scratchPath("long.txt") + " line 1 is longer than 4096 bytes: \"" + std::string(40, '7') +
           "...\""},
      {fifo, 0, fifo + " is a named pipe (FIFO), not a landmark file"},
      {testsupport::scratchPath("none.txt"), 0,
       "no such landmark file: " + testsupport::scratchPath("none.txt")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Landmarks kept = untouched;
    const velmora::Result read = velmora::readLandmarkFile(c.path, c.layout, kept);
    EXPECT_EQ(read.status, Status::kInvalidInput);
    EXPECT_EQ(read.message, c.message);
    EXPECT_EQ(kept, untouched);
  }
  ::unlink(fifo.c_str());
}

}  // namespace
