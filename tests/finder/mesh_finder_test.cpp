// The mesh finder (tools/landmarks/find-mesh.js) through its documented protocol: decoded RGBA
// pixels on standard input, JSON on standard output, exit codes and one-line messages.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "image_io.h"

namespace {

using nlohmann::json;

// SetUp's package check and runFinder's command line both build on this path, so they look at the
// same installation.
const std::string kToolDir = std::string(VELMORA_ASSETS_DIR) + "/../tools/landmarks";

// What one run left behind. exitCode stays -1 when the command did not end by a normal exit.
// result stays null when nothing was printed, and is a discarded value when the output is not
// JSON.
struct FinderRun {
  int exitCode = -1;
  std::string out, err;
  json result;
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Keeps the shell from splitting or expanding a path or option. The string must hold no single
// quote itself, as that would end the quoting.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Runs the finder with `input` on standard input.
FinderRun runFinder(const std::string& input, const std::vector<std::string>& args = {}) {
  const std::string in = testsupport::scratchPath("in.rgba"), out = testsupport::scratchPath("out.json"),
                    err = testsupport::scratchPath("err.txt");
  {
    // The inner block closes the stream, so every byte is in the file before node opens it.
    std::ofstream f(in, std::ios::binary);
    f.write(input.data(), static_cast<std::streamsize>(input.size()));
  }
  std::string command = "node " + quoted(kToolDir + "/find-mesh.js");
  for (const std::string& a : args) command += " " + quoted(a);
  // The two outputs go to separate files, as the tests require an empty standard output on
  // protocol errors and count the lines of the message.
  command += " < " + quoted(in) + " > " + quoted(out) + " 2> " + quoted(err);
  const int status = std::system(command.c_str());
  FinderRun r;
  // std::system returns a wait status, not the exit code: on Linux an exit with 4 arrives as 1024,
  // from which WEXITSTATUS takes the 4.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = readFile(out);
  r.err = readFile(err);
  // With exceptions off, text that is no JSON gives a value whose is_object() is false, so a test
  // can report the raw output instead of ending in a throw.
  if (!r.out.empty()) r.result = json::parse(r.out, nullptr, false);
  std::filesystem::remove(in);
  return r;
}

// One text line with the size, then the raw bytes. The append takes an explicit length because
// pixel data may hold zero bytes.
std::string rgbaStream(const testsupport::Image& image) {
  std::string s = "RGBA " + std::to_string(image.width) + " " + std::to_string(image.height) + "\n";
  s.append(reinterpret_cast<const char*>(image.rgba.data()), image.rgba.size());
  return s;
}

// Column x takes column width - 1 - x, so in a picture 512 wide column 0 takes 511. The reads come
// from the untouched source, not from the copy being overwritten.
testsupport::Image mirrored(const testsupport::Image& image) {
  testsupport::Image m = image;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) std::copy_n(image.pixel(image.width - 1 - x, y), 4, m.pixel(x, y));
  }
  return m;
}

struct P {
  double x, y;
};

P point(const json& mesh, int i) { return {mesh[i][0].get<double>(), mesh[i][1].get<double>()}; }

// Even-odd rule: a ray to the right of p flips the answer at each edge it crosses. j trails i by
// one, starting at the last corner, which closes the polygon. An empty polygon gives false.
bool inside(const std::vector<P>& polygon, P p) {
  bool in = false;
  for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const P a = polygon[i], b = polygon[j];
    // An edge counts only if its ends lie on different sides of p's row. This skips level edges,
    // which would divide by zero, and counts a corner shared by two edges once when the outline
    // passes through it.
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

// The pupil as the picture shows it: the middle of the darkest fifth of the pixels inside the lids.
P pupil(const testsupport::Image& image, const std::vector<P>& lids) {
  std::vector<std::pair<int, P>> pixels;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // Whole coordinates stand for pixel centres, as in the huge picture's mapping. Adding 0.0
      // makes the ints doubles, since braces refuse the narrowing conversion.
      if (!inside(lids, {x + 0.0, y + 0.0})) continue;
      const uint8_t* p = image.pixel(x, y);
      pixels.push_back({p[0] + p[1] + p[2], {x + 0.0, y + 0.0}});
    }
  }
  // Compares the brightness sums alone, as the points have no order of their own.
  std::sort(pixels.begin(), pixels.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // At least 1, so that fewer than five pixels do not lead to a division by zero; 203 pixels give
  // 40. With no pixels at all the loop does not run and the result is (0, 0).
  const size_t n = std::max<size_t>(1, pixels.size() / 5);
  P c{0, 0};
  for (size_t i = 0; i < n && i < pixels.size(); ++i) {
    c.x += pixels[i].second.x / n;
    c.y += pixels[i].second.y / n;
  }
  return c;
}

// Both lists run from the same corner to the other, so the lower one is reversed to make a closed
// ring. The corners then appear twice, which is harmless: an edge of no length never counts as
// crossed in inside().
std::vector<P> lids(const json& mesh, std::initializer_list<int> upper, std::initializer_list<int> lower) {
  std::vector<P> ring;
  for (int i : upper) ring.push_back(point(mesh, i));
  std::vector<int> back(lower);
  std::reverse(back.begin(), back.end());
  for (int i : back) ring.push_back(point(mesh, i));
  return ring;
}

class MeshFinder : public ::testing::Test {
 protected:
  // A missing tool skips the test, while a portrait that does not load fails it. Either way the
  // test body does not run.
  void SetUp() override {
    if (std::system("node --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no Node.js";
    if (!std::filesystem::exists(kToolDir + "/node_modules/@vladmandic/human/models/facemesh.json")) {
      GTEST_SKIP() << "the finder's packages are not installed (./run landmarks-deps)";
    }
    portrait = testsupport::loadPng(testsupport::assetPath("portrait.png"));
    ASSERT_GT(portrait.width, 0);
  }
  testsupport::Image portrait;
};

// Both irises on the pupils, as the picture shows them, on two real faces and their mirror images.
// The library's own eye model mirrors one eye's iris about the middle of its eye box: on the
// portrait, whose pupils sit in the middle, by 1 to 2 px; on the other face, which looks aside, by
// 7 px.
TEST_F(MeshFinder, IrisesSitOnThePupilsAtSubPixelPrecision) {
  const testsupport::Image hopper =
      testsupport::loadPng(std::string(VELMORA_TEST_DATA_DIR) + "/real/grace_hopper_face.png");
  const struct {
    const char* name;
    testsupport::Image image;
  } pictures[] = {{"portrait", portrait},
                  {"mirrored portrait", mirrored(portrait)},
                  {"looking aside", hopper},
                  {"looking aside, mirrored", mirrored(hopper)}};
  for (const auto& picture : pictures) {
    SCOPED_TRACE(picture.name);
    const testsupport::Image& image = picture.image;
    const FinderRun r = runFinder(rgbaStream(image));
    ASSERT_EQ(0, r.exitCode) << r.err;
    ASSERT_TRUE(r.result.is_object()) << r.out;
    const json& faces = r.result["faces"];
    ASSERT_EQ(1u, faces.size()) << r.out;
    const json& face = faces[0];
    EXPECT_TRUE(face["passed"].get<bool>());
    const json& mesh = face["mesh"];
    ASSERT_EQ(478u, mesh.size());
    // Counts whole x coordinates. A few may be whole by chance, so up to 46 of the 478 are let
    // through; rounded output would make all of them whole.
    int whole = 0;
    for (const json& p : mesh) whole += std::floor(p[0].get<double>()) == p[0].get<double>();
    EXPECT_LT(whole, 478 / 10) << "coordinates cut to whole pixels";

    // The numbers go with the side of the picture, so the same order is expected of the mirrored
    // pictures too.
    EXPECT_LT(point(mesh, 33).x, point(mesh, 133).x) << "outer corner 33 right of inner corner 133";
    EXPECT_LT(point(mesh, 362).x, point(mesh, 263).x) << "inner corner 362 right of outer corner 263";
    const std::vector<P> lids33 =
        lids(mesh, {33, 246, 161, 160, 159, 158, 157, 173, 133}, {33, 7, 163, 144, 145, 153, 154, 155, 133});
    const std::vector<P> lids263 = lids(mesh, {362, 398, 384, 385, 386, 387, 388, 466, 263},
                                        {362, 382, 381, 380, 374, 373, 390, 249, 263});
    // Each entry pairs an iris centre with the lids around it and the two corners that give the
    // eye's width.
    const struct {
      const char* eye;
      int iris;
      std::vector<P> lids;
      int corners[2];
    } eyes[] = {{"eye 33/133", 468, lids33, {33, 133}}, {"eye 263/362", 473, lids263, {263, 362}}};
    for (const auto& e : eyes) {
      // The two positions come from different sources: the pupil from pixel brightness, the iris
      // from the mesh. The mesh's lids only bound the area searched.
      const P seen = pupil(image, e.lids), found = point(mesh, e.iris);
      const P a = point(mesh, e.corners[0]), b = point(mesh, e.corners[1]);
      const double width = std::hypot(a.x - b.x, a.y - b.y),
                   off = std::hypot(seen.x - found.x, seen.y - found.y);
      std::printf("%s, %s: iris centre (%.2f, %.2f), pupil (%.2f, %.2f), %.2f px apart (eye %.1f px wide)\n",
                  picture.name, e.eye, found.x, found.y, seen.x, seen.y, off, width);
      // The limit grows with the eye, so it suits pictures of any size: an eye 40 px wide allows 6
      // px.
      EXPECT_LT(off, 0.15 * width) << e.eye;
    }
  }
}

// Every face comes back, each with its own mesh: the portrait twice, side by side.
TEST_F(MeshFinder, ReportsEveryFace) {
  testsupport::Image two;
  two.width = 2 * portrait.width;
  two.height = portrait.height;
  two.rgba.resize(static_cast<size_t>(two.width) * two.height * 4);
  const testsupport::Image other = mirrored(portrait);
  for (int y = 0; y < portrait.height; ++y) {
    for (int x = 0; x < portrait.width; ++x) {
      std::copy_n(portrait.pixel(x, y), 4, two.pixel(x, y));
      std::copy_n(other.pixel(x, y), 4, two.pixel(portrait.width + x, y));
    }
  }
  const FinderRun r = runFinder(rgbaStream(two));
  ASSERT_EQ(0, r.exitCode) << r.err;
  const json& faces = r.result["faces"];
  ASSERT_EQ(2u, faces.size()) << r.out;
  std::vector<double> noseX;
  for (const json& f : faces) {
    EXPECT_TRUE(f["passed"].get<bool>());
    noseX.push_back(f["mesh"][1][0].get<double>());
  }
  // Sorted because the test does not rely on the order in which the faces are listed.
  std::sort(noseX.begin(), noseX.end());
  EXPECT_LT(noseX[0], portrait.width);
  EXPECT_GT(noseX[1], portrait.width);
  // A nose at x on the left should lie at width - 1 - x within the right half. With a width of
  // 512, x = 226 gives 285 past the seam.
  EXPECT_NEAR(noseX[1] - portrait.width, portrait.width - 1 - noseX[0], 3.0) << "the mirrored face's nose";
}

// A picture far beyond the old decoder's limit: the portrait four times larger in an 8000 x 6000
// frame. The mesh is the portrait's, scaled.
TEST_F(MeshFinder, FindsTheFaceInAHugePicture) {
  const FinderRun small = runFinder(rgbaStream(portrait));
  ASSERT_EQ(0, small.exitCode) << small.err;
  // The enlarged portrait must fit in the frame: 512 px become 2048, covering columns 3000 to 5047
  // and rows 2000 to 4047.
  const int scale = 4, left = 3000, top = 2000;
  testsupport::Image huge;
  huge.width = 8000;
  huge.height = 6000;
  huge.rgba.assign(static_cast<size_t>(huge.width) * huge.height * 4, 128);
  for (int y = 0; y < portrait.height * scale; ++y) {
    // Integer division repeats each source pixel in a 4 x 4 block: columns 0 to 3 all read source
    // column 0.
    for (int x = 0; x < portrait.width * scale; ++x)
      std::copy_n(portrait.pixel(x / scale, y / scale), 4, huge.pixel(left + x, top + y));
  }
  const FinderRun r = runFinder(rgbaStream(huge), {"--half-turn", "off"});
  ASSERT_EQ(0, r.exitCode) << r.err;
  ASSERT_EQ(1u, r.result["faces"].size());
  EXPECT_EQ(8000, r.result["width"].get<int>());
  const json& mesh = r.result["faces"][0]["mesh"];
  const json& reference = small.result["faces"][0]["mesh"];
  const P a = point(reference, 33), b = point(reference, 263);
  const double eyes = std::hypot(a.x - b.x, a.y - b.y) * scale;
  double sum = 0;
  // Compares the first 468 points only, leaving out the iris points that follow them.
  for (int i = 0; i < 468; ++i) {
    const P p = point(mesh, i), q = point(reference, i);
    // The halves map pixel centres, not corners. Source column 0 fills columns 0 to 3 of the
    // enlargement, whose middle is 0.5 * 4 - 0.5 = 1.5. Without them each point would be expected
    // 1.5 px too far left and up.
    sum += std::hypot(p.x - (left + (q.x + 0.5) * scale - 0.5), p.y - (top + (q.y + 0.5) * scale - 0.5));
  }
  std::printf(
      "huge picture: mean distance from the scaled portrait mesh %.2f px (eye corners %.0f px apart)\n",
      sum / 468, eyes);
  EXPECT_LT(sum / 468, 0.03 * eyes);
}

// Pictures without a plausible face: exit 4, nothing passed on as points, and the faces that were
// refused listed with their reasons.
TEST_F(MeshFinder, RefusesWhatIsNoPlausibleFace) {
  // Reversing both rows and columns is a half turn, not a mirror image.
  testsupport::Image turned = portrait;
  for (int y = 0; y < portrait.height; ++y) {
    for (int x = 0; x < portrait.width; ++x) {
      std::copy_n(portrait.pixel(portrait.width - 1 - x, portrait.height - 1 - y), 4, turned.pixel(x, y));
    }
  }
  testsupport::Image grey = portrait;
  std::fill(grey.rgba.begin(), grey.rgba.end(), 128);
  const struct {
    const char* name;
    // A reference, unlike the copies in the iris test, so the pictures must be named variables
    // that outlive the table.
    const testsupport::Image& image;
  } cases[] = {{"upside down", turned}, {"grey", grey}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FinderRun r = runFinder(rgbaStream(c.image));
    EXPECT_EQ(4, r.exitCode) << r.err;
    ASSERT_TRUE(r.result.is_object()) << r.out;
    // The list may be empty, in which case these checks pass unseen; the exit code and the message
    // below still have to be right.
    for (const json& f : r.result["faces"]) {
      EXPECT_FALSE(f["passed"].get<bool>());
      EXPECT_FALSE(f.contains("mesh"));
      EXPECT_FALSE(f["reasons"].empty());
    }
    EXPECT_NE(std::string::npos, r.err.find("find-mesh: no")) << r.err;
    EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << "one line: " << r.err;
  }
}

// Faults in the input stream exit with 3, faults in the arguments with 2, and neither may print
// anything on standard output. The expected 1048576 bytes are 512 * 512 * 4, so they change with
// the portrait's size. The RGB case carries 12 bytes, right for 2 x 2 pixels of three, which
// leaves the format word as what is wrong.
TEST_F(MeshFinder, ProtocolErrorsHaveTheirExitCodes) {
  const std::string pixels = rgbaStream(portrait);
  const struct {
    const char* name;
    std::string input;
    std::vector<std::string> args;
    int code;
    const char* message;
  } cases[] = {
      {"no header", "hello", {}, 3, "header"},
      {"wrong format", "RGB 2 2\n" + std::string(12, '\0'), {}, 3, "bad header"},
      {"too few bytes", pixels.substr(0, pixels.size() - 1), {}, 3, "needs 1048576 bytes"},
      {"too many bytes", pixels + "x", {}, 3, "needs 1048576 bytes"},
      {"zero width", "RGBA 0 5\n", {}, 3, "outside"},
      {"unknown option", pixels, {"--fast"}, 2, "unknown argument"},
      {"bad half-turn", pixels, {"--half-turn", "maybe"}, 2, "--half-turn"},
      {"bad score", pixels, {"--min-score", "2"}, 2, "--min-score"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FinderRun r = runFinder(c.input, c.args);
    EXPECT_EQ(c.code, r.exitCode);
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
    // Searching backwards from position 0 can only match at the very start, so this tests the
    // prefix.
    EXPECT_EQ(0u, r.err.rfind("find-mesh: ", 0)) << r.err;
  }
  // Help has to work with no picture on standard input, and its text goes to standard output, not
  // to the error stream.
  const FinderRun help = runFinder("", {"--help"});
  EXPECT_EQ(0, help.exitCode);
  EXPECT_NE(std::string::npos, help.out.find("usage")) << help.out;
}

}  // namespace
