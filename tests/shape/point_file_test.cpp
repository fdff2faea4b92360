#include "shape/point_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "image_io.h"
#include "mesh/face_mesh.h"

using namespace velmora::mesh;
using namespace velmora::shape;

namespace {

// The point array with a fenced tail: a write past point 99 lands in the fence.
struct FencedPoints {
  float points[kMeshPointFloats];
  float fence[16];
};
constexpr float kFenceValue = -12345.5f;

// A file of the running test's own, so parallel tests never share one.
std::string writeFile(const std::string& suffix, const std::string& bytes) {
  const std::string path = testsupport::scratchPath(suffix + ".txt");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

PointFileStatus readFenced(const std::string& path, FencedPoints& p, int* lines) {
  for (float& f : p.fence) f = kFenceValue;
  const PointFileStatus status = readPointFile(path.c_str(), p.points, lines);
  for (float f : p.fence) EXPECT_EQ(kFenceValue, f);
  return status;
}

// n lines "x y" with distinct values, point i at (10 + i + 0.25, 20 + 2i + 0.5).
std::string numberedLines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    s += std::to_string(10 + i) + ".25 " + std::to_string(20 + 2 * i) + ".5\n";
  }
  return s;
}

struct LineCase {
  const char* name;
  std::string content;
  int lines;                 // lines that became points
  std::vector<float> first;  // expected x, y of the first points
};

TEST(PointFileLines, LineRulesAndFieldParsing) {
  const LineCase cases[] = {
      {"two numbers", "1.5 2.25\n", 1, {1.5f, 2.25f}},
      {"no final line feed", "1 2\n3 4", 2, {1, 2, 3, 4}},
      {"final line feed adds no line", "1 2\n3 4\n", 2, {1, 2, 3, 4}},
      {"two final line feeds add a blank point", "1 2\n3 4\n\n", 3, {1, 2, 3, 4, 0, 0}},
      {"blank line in the middle is (0, 0)", "1 2\n\n5 6\n", 3, {1, 2, 0, 0, 5, 6}},
      {"one number", "12.5\n7 8\n", 2, {12.5f, 0, 7, 8}},
      {"three numbers", "12.5 7 9\n", 1, {12.5f, 7}},
      {"first field not a number", "abc 5\n1 1\n", 2, {0, 0, 1, 1}},
      {"second field not a number", "5 abc\n", 1, {5, 0}},
      {"leading and inner white space", " \t 3\t\t4\n", 1, {3, 4}},
      {"no white space needed between signed numbers", "3-4\n", 1, {3, -4}},
      {"carriage return is trailing text", "1 2\r\n3 4\r\n", 2, {1, 2, 3, 4}},
      {"carriage return does not end a line", "1\r2\n", 1, {1, 2}},
      {"exponents", "1e30 -2.5e-3\n", 1, {1e30f, -2.5e-3f}},
      {"empty file", "", 0, {0, 0}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    FencedPoints p;
    int lines = -1;
    const PointFileStatus status = readFenced(writeFile("case", c.content), p, &lines);
    EXPECT_EQ(PointFileStatus::TooFewLines, status);
    EXPECT_EQ(c.lines, lines);
    for (size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(c.first[i], p.points[i]) << "float " << i;
    // Points the file did not supply are zero.
    for (int i = 2 * c.lines; i < kLandmarkFloats; ++i) ASSERT_EQ(0.0f, p.points[i]) << "float " << i;
  }
}

// A number that is not finite (what sscanf makes of "nan", "inf" or a value past the float range)
// places no point anywhere: the file is refused at its line, the lines before it kept.
TEST(PointFileLines, NumbersThatAreNotFiniteRefuseTheFile) {
  struct Case {
    const char* name;
    std::string content;
    int linesBefore;
  };
  const Case cases[] = {
      {"nan", "nan 1\n", 0},
      {"infinite y", "1 2\n3 -inf\n", 1},
      {"past the float range", "1 2\n3 4\n1e39 5\n", 2},
      {"negative past the float range", "-1e99 0\n", 0},
      {"in a full file", numberedLines(40) + "7 NaN\n" + numberedLines(60), 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FencedPoints p;
    int lines = -1;
    EXPECT_EQ(PointFileStatus::NotFinite, readFenced(writeFile("nonfinite", c.content), p, &lines));
    EXPECT_EQ(c.linesBefore, lines);
    for (float v : p.points) ASSERT_TRUE(std::isfinite(v));
  }
  // Text after the second number is never parsed, whatever it holds.
  FencedPoints p;
  EXPECT_EQ(PointFileStatus::TooFewLines, readFenced(writeFile("trailing", "1 2 nan inf\n"), p, nullptr));
  EXPECT_EQ(1.0f, p.points[0]);
  EXPECT_EQ(2.0f, p.points[1]);
}

TEST(PointFile, FullFileIsCompletedWithTheReferenceCompletion) {
  FencedPoints p;
  int lines = 0;
  EXPECT_EQ(PointFileStatus::Complete, readFenced(writeFile("95", numberedLines(95)), p, &lines));
  EXPECT_EQ(95, lines);
  float expected[kMeshPointFloats] = {};
  for (int i = 0; i < kLandmarkCount; ++i) {
    expected[2 * i] = 10.25f + static_cast<float>(i);
    expected[2 * i + 1] = 20.5f + static_cast<float>(2 * i);
  }
  completeMeshPoints(expected, MeshCompletion::Reference);
  EXPECT_EQ(0, std::memcmp(expected, p.points, sizeof(expected)));
}

TEST(PointFile, LinesAfterTheLandmarksChangeNothing) {
  FencedPoints p95, p100, pMany;
  readFenced(writeFile("95", numberedLines(95)), p95, nullptr);
  EXPECT_EQ(PointFileStatus::Complete, readFenced(writeFile("100", numberedLines(100)), p100, nullptr));
  // Far more lines than points, each wider than a typical buffer.
  std::string many = numberedLines(95);
  const std::string wide = "9 9 " + std::string(5000, '7') + "\n";
  for (int i = 0; i < 2000; ++i) many += wide;
  int lines = 0;
  EXPECT_EQ(PointFileStatus::Complete, readFenced(writeFile("many", many), pMany, &lines));
  EXPECT_EQ(95, lines);
  EXPECT_EQ(0, std::memcmp(p95.points, p100.points, sizeof(p95.points)));
  EXPECT_EQ(0, std::memcmp(p95.points, pMany.points, sizeof(p95.points)));
}

TEST(PointFile, ShortMissingAndUnreadableFilesAreReportedWithZeroPoints) {
  FencedPoints p;
  int lines = -1;
  EXPECT_EQ(PointFileStatus::TooFewLines, readFenced(writeFile("94", numberedLines(94)), p, &lines));
  EXPECT_EQ(94, lines);
  EXPECT_EQ(10.25f + 93.0f, p.points[2 * 93]);
  EXPECT_EQ(0.0f, p.points[2 * 94]);
  EXPECT_EQ(0.0f, p.points[2 * 94 + 1]);

  EXPECT_EQ(PointFileStatus::CannotOpen,
            readFenced(testsupport::outputPath("no_such_dir/no_such_file.txt"), p, &lines));
  EXPECT_EQ(0, lines);
  for (float v : p.points) ASSERT_EQ(0.0f, v);  // zeros complete to zeros

  // A directory is not read at all.
  EXPECT_EQ(PointFileStatus::NotRegularFile, readFenced(testsupport::outputPath(""), p, &lines));
  EXPECT_EQ(0, lines);
}

TEST(PointFile, AdversarialContentStaysInsideTheArray) {
  std::mt19937 random(7);
  std::string binary(1 << 20, '\0');
  for (char& b : binary) b = static_cast<char>(random() & 0xff);
  int expectedLines = 0;
  for (size_t i = 0; i < binary.size() && expectedLines < kLandmarkCount; ++i) {
    if (binary[i] == '\n') ++expectedLines;
  }
  std::string extremes;
  for (int i = 0; i < 300; ++i)
    extremes += i % 3 == 0 ? "1e30 -1e30\n" : i % 3 == 1 ? "inf nan\n" : "1e99 -1e99\n";
  struct Case {
    const char* name;
    std::string content;
    PointFileStatus status;
    int lines;
  } cases[] = {
      {"random bytes", binary, PointFileStatus::Complete, expectedLines},
      {"one line of a megabyte", "1 2" + std::string(1 << 20, ' ') + "3", PointFileStatus::LineTooLong, 0},
      {"extreme numbers", extremes, PointFileStatus::NotFinite, 1},
      {"line feeds only", std::string(100000, '\n'), PointFileStatus::Complete, 95},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FencedPoints p;
    int lines = 0;
    EXPECT_EQ(c.status, readFenced(writeFile("adversarial", c.content), p, &lines));
    EXPECT_EQ(c.lines, lines);
  }
  FencedPoints p;
  readFenced(writeFile("extremes", extremes), p, nullptr);
  EXPECT_EQ(1e30f, p.points[0]);
  EXPECT_EQ(-1e30f, p.points[1]);
  EXPECT_EQ(0.0f, p.points[2]) << "the refused line placed nothing";
}

// A landmark line may hold kMaxPointLineBytes bytes before its line feed; one byte more and the
// file is not a point file. Lines past the 95th are never read, however long.
TEST(PointFile, LineLengthIsBounded) {
  const std::string longest = "1 2" + std::string(kMaxPointLineBytes - 3, ' ');
  struct Case {
    const char* name;
    std::string content;
    PointFileStatus status;
    int lines;
  };
  const Case cases[] = {
      {"the longest line", longest + "\n" + numberedLines(94), PointFileStatus::Complete, 95},
      {"the longest line, last and unended", numberedLines(94) + longest, PointFileStatus::Complete, 95},
      {"one byte more", numberedLines(3) + longest + " \n" + numberedLines(91), PointFileStatus::LineTooLong,
       3},
      {"one byte more, last and unended", numberedLines(94) + longest + " ", PointFileStatus::LineTooLong,
       94},
      {"a long line after the landmarks", numberedLines(95) + std::string(1 << 20, '5'),
       PointFileStatus::Complete, 95},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FencedPoints p;
    int lines = -1;
    EXPECT_EQ(c.status, readFenced(writeFile("long", c.content), p, &lines));
    EXPECT_EQ(c.lines, lines);
  }
}

// Only regular files are read: anything else is refused at once, without blocking and without
// reading, a FIFO with no writer and an endless device included. A gigabyte without a line feed
// stops at the first line's bound.
TEST(PointFile, OnlyRegularFilesAreReadAndNeverWithoutBound) {
  const std::string fifo = testsupport::scratchPath("fifo");
  ::unlink(fifo.c_str());
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600)) << std::strerror(errno);
  const std::string gigabyte = testsupport::scratchPath("gigabyte.txt");
  { std::ofstream(gigabyte, std::ios::binary | std::ios::trunc).put('7'); }
  ASSERT_EQ(0, ::truncate(gigabyte.c_str(), 1L << 30));  // sparse: no disk, no line feed
  struct Case {
    const char* name;
    std::string path;
    PointFileStatus status;
  };
  const Case cases[] = {
      {"FIFO without a writer", fifo, PointFileStatus::NotRegularFile},
      {"endless device", "/dev/zero", PointFileStatus::NotRegularFile},
      {"terminal-like device", "/dev/null", PointFileStatus::NotRegularFile},
      {"directory", "/", PointFileStatus::NotRegularFile},
      {"a gigabyte without a line feed", gigabyte, PointFileStatus::LineTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FencedPoints p;
    int lines = -1;
    EXPECT_EQ(c.status, readFenced(c.path, p, &lines));
    EXPECT_EQ(0, lines);
  }
  ::unlink(fifo.c_str());
  ::unlink(gigabyte.c_str());
}

}  // namespace
