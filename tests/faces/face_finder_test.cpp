// The face finder (Velmora::faces) through its public API, on small real photos and on pictures
// made here from the bundled portrait: every face found, tilted ones too, nothing found where
// there is no face, any picture size taken, and the same answer at any scale and from any thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vips/vips8>

#include "faces/face_checks.h"
#include "image_io.h"
#include "velmora/faces.h"

namespace {

using testsupport::Image;
using velmora::FaceFinder;
using velmora::FaceRefusal;
using velmora::FoundFace;

// The model is read once for the whole program (about a second).
const FaceFinder& finder() {
  static const std::unique_ptr<FaceFinder> loaded = [] {
    std::string error;
    std::unique_ptr<FaceFinder> f = FaceFinder::load(FaceFinder::defaultModelPath(), {}, &error);
    if (!f) ADD_FAILURE() << error;
    return f;
  }();
  return *loaded;
}

class Faces : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::ifstream(FaceFinder::defaultModelPath()).good()) {
      GTEST_SKIP() << "skipped: the face model " << FaceFinder::defaultModelPath() << " is missing";
    }
    if (VIPS_INIT("velmora_test_faces") != 0) FAIL() << "libvips does not start";
  }
};

// A picture as the finder takes it, decoded by libvips: RGBA, upright.
Image decoded(const vips::VImage& picture) {
  vips::VImage rgba = picture.colourspace(VIPS_INTERPRETATION_sRGB);
  if (!rgba.has_alpha()) rgba = rgba.bandjoin(255);
  rgba = rgba.cast(VIPS_FORMAT_UCHAR);
  Image image;
  image.width = rgba.width();
  image.height = rgba.height();
  std::size_t size = 0;
  void* pixels = rgba.write_to_memory(&size);
  image.rgba.assign(static_cast<std::uint8_t*>(pixels), static_cast<std::uint8_t*>(pixels) + size);
  g_free(pixels);
  return image;
}

Image fixture(const std::string& name) {
  const std::string path = std::string(VELMORA_TEST_DATA_DIR) + "/faces/" + name;
  return decoded(vips::VImage::new_from_file(path.c_str()));
}

vips::VImage portrait() {
  return vips::VImage::new_from_file(testsupport::assetPath("portrait.png").c_str());
}

std::vector<FoundFace> find(const Image& image) {
  return finder().find(velmora::ImageView{image.rgba.data(), image.width, image.height,
                                          static_cast<std::size_t>(image.width) * 4});
}

std::vector<const FoundFace*> accepted(const std::vector<FoundFace>& faces) {
  std::vector<const FoundFace*> out;
  for (const FoundFace& f : faces) {
    if (f.accepted()) out.push_back(&f);
  }
  return out;
}

double centreX(const FoundFace& f) { return f.box[0] + f.box[2] / 2; }
double centreY(const FoundFace& f) { return f.box[1] + f.box[3] / 2; }

// The portrait's face: the middle of its 68 points, and its eyes level.
constexpr double kFaceX = 226, kFaceY = 130;

double meanDistance(const std::array<float, 136>& a, const std::array<float, 136>& b, double scale, double dx,
                    double dy) {
  double sum = 0;
  for (int i = 0; i < 68; ++i) {
    sum += std::hypot(a[2 * i] * scale + dx - b[2 * i], a[2 * i + 1] * scale + dy - b[2 * i + 1]);
  }
  return sum / 68;
}

// Three men side by side (kphotoalbum's demo album, scaled to 400 px): three faces, left to
// right, each with both layouts of landmarks, the 95 points inside the face's box.
TEST_F(Faces, EveryFaceOfAGroupIsFoundLeftToRight) {
  const std::vector<FoundFace> faces = find(fixture("three_men.jpg"));
  const std::vector<const FoundFace*> found = accepted(faces);
  ASSERT_EQ(found.size(), 3u);
  for (std::size_t i = 0; i < found.size(); ++i) {
    SCOPED_TRACE(i);
    const FoundFace& f = *found[i];
    if (i > 0) {
      EXPECT_GT(centreX(f), centreX(*found[i - 1]) + f.box[2] / 2);
    }
    EXPECT_GT(f.score, 0.5f);
    EXPECT_GT(f.box[2], 50);
    EXPECT_TRUE(f.why.empty());
    for (int p = 0; p < velmora::kLandmarkCount; ++p) {
      EXPECT_GE(f.landmarks[2 * p], f.box[0] - f.box[2] * 0.2f) << p;
      EXPECT_LE(f.landmarks[2 * p], f.box[0] + f.box[2] * 1.2f) << p;
    }
  }
}

// A cat (skimage's "chelsea"), the portrait's suit without the face, grey and flat pictures: no
// face accepted. What the detector saw is listed, refused, with why.
TEST_F(Faces, NoFaceWhereThereIsNone) {
  vips::VImage suit = portrait().crop(0, 280, 512, 232);
  const std::vector<Image> pictures = {fixture("cat.jpg"), decoded(suit),
                                       decoded(vips::VImage::black(300, 200).new_from_image(128))};
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const std::vector<FoundFace> faces = find(pictures[i]);
    EXPECT_TRUE(accepted(faces).empty()) << i;
    for (const FoundFace& f : faces) {
      EXPECT_EQ(f.refusal, FaceRefusal::kNotConfirmed) << i;
      EXPECT_FALSE(f.why.empty()) << i;
    }
  }
}

// The portrait turned in the picture's plane, by quarter turns and in between: the face is found
// and its tilt measured, its points those of the upright face turned the same way.
TEST_F(Faces, ATiltedFaceIsFoundAtAnyTurn) {
  const std::vector<FoundFace> upright = find(decoded(portrait()));
  ASSERT_EQ(accepted(upright).size(), 1u);
  const FoundFace& reference = *accepted(upright)[0];
  EXPECT_NEAR(reference.tilt, 0, 6);
  for (const double degrees : {30.0, -45.0, 90.0, 180.0, -90.0, 135.0}) {
    SCOPED_TRACE(degrees);
    // vips turns clockwise for a positive angle, about the picture's centre, into a larger picture.
    const vips::VImage turned = portrait().similarity(
        vips::VImage::option()->set("angle", degrees)->set("background", std::vector<double>{128, 128, 128}));
    const std::vector<FoundFace> faces = find(decoded(turned));
    ASSERT_EQ(accepted(faces).size(), 1u);
    const FoundFace& f = *accepted(faces)[0];
    double tilt = f.tilt - reference.tilt - degrees;
    tilt = std::remainder(tilt, 360.0);
    EXPECT_NEAR(tilt, 0, 6);
    // The reference's points turned as the picture was.
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    const double cx = 256, cy = 256, tx = turned.width() / 2.0, ty = turned.height() / 2.0;
    double sum = 0;
    for (int p = 0; p < 68; ++p) {
      const double x = reference.points68[2 * p] - cx, y = reference.points68[2 * p + 1] - cy;
      sum += std::hypot(c * x - s * y + tx - f.points68[2 * p], s * x + c * y + ty - f.points68[2 * p + 1]);
    }
    // The eyes are 42 px apart.
    EXPECT_LT(sum / 68, 4.0);
  }
}

// Pictures of any shape: nothing found in a strip, a single pixel or an empty view, and no
// crash; a 48-megapixel picture gives the face where it was put, its points those of the
// portrait scaled, as the search works on a copy of one size.
TEST_F(Faces, AnySizeOfPicture) {
  for (const auto& size :
       std::vector<std::pair<int, int>>{{1, 1}, {1, 5000}, {5000, 1}, {3, 2000}, {40, 30}}) {
    Image strip;
    strip.width = size.first;
    strip.height = size.second;
    strip.rgba.assign(static_cast<std::size_t>(size.first) * size.second * 4, 200);
    EXPECT_TRUE(find(strip).empty()) << size.first << " x " << size.second;
  }
  EXPECT_TRUE(finder().find(velmora::ImageView{}).empty());
  std::vector<std::uint8_t> few(16, 0);
  EXPECT_TRUE(finder().find(velmora::ImageView{few.data(), 2, 2, 4}).empty()) << "stride under width * 4";

  const std::vector<FoundFace> small = find(decoded(portrait()));
  ASSERT_EQ(accepted(small).size(), 1u);
  constexpr double kScale = 6000.0 / 512;
  constexpr int kLeft = 1000;
  const vips::VImage big = portrait().resize(kScale).embed(
      kLeft, 0, 8000, 6000,
      vips::VImage::option()->set("extend", VIPS_EXTEND_BACKGROUND)->set("background", 128));
  const std::vector<FoundFace> faces = find(decoded(big));
  ASSERT_EQ(accepted(faces).size(), 1u);
  const FoundFace& f = *accepted(faces)[0];
  EXPECT_NEAR(centreX(f), kLeft + kFaceX * kScale, 20 * kScale);
  EXPECT_NEAR(centreY(f), kFaceY * kScale, 20 * kScale);
  // Within a pixel of the portrait's own points.
  EXPECT_LT(meanDistance(accepted(small)[0]->points68, f.points68, kScale, kLeft, 0), kScale);
}

// One finder serves several threads at once, each getting what it would alone.
TEST_F(Faces, ThreadsShareOneFinder) {
  const Image group = fixture("three_men.jpg");
  const std::vector<FoundFace> alone = find(group);
  std::vector<std::vector<FoundFace>> results(4);
  std::vector<std::thread> threads;
  for (auto& r : results) threads.emplace_back([&] { r = find(group); });
  for (std::thread& t : threads) t.join();
  for (const auto& r : results) {
    ASSERT_EQ(r.size(), alone.size());
    for (std::size_t i = 0; i < r.size(); ++i) {
      EXPECT_EQ(r[i].points68, alone[i].points68);
      EXPECT_EQ(r[i].refusal, alone[i].refusal);
    }
  }
}

// Our check: a face whose far side lies on the nose (a profile) is refused as turned too far, one
// whose outline folds over the features as folded; the portrait's own points pass.
TEST_F(Faces, TheCheckRefusesProfilesAndFoldedOutlines) {
  const std::vector<FoundFace> faces = find(decoded(portrait()));
  ASSERT_EQ(accepted(faces).size(), 1u);
  const std::array<float, 136> points = accepted(faces)[0]->points68;
  std::string why;
  EXPECT_EQ(velmora::faces::checkFace(velmora::faces::measureFace(points, 0), why), FaceRefusal::kNone)
      << why;

  // The right side's outline (points 9..16) moved onto the nose's line: seen from the side.
  std::array<float, 136> profile = points;
  for (int i = 9; i <= 16; ++i) profile[2 * i] = points[2 * 30] + 0.02f * (points[2 * 16] - points[2 * 30]);
  EXPECT_EQ(velmora::faces::checkFace(velmora::faces::measureFace(profile, 0), why),
            FaceRefusal::kTurnedTooFar);
  EXPECT_NE(why.find("turned too far"), std::string::npos) << why;

  // The outline's middle pulled up between the eyes: it crosses the features.
  std::array<float, 136> folded = points;
  folded[2 * 8] = points[2 * 27];
  folded[2 * 8 + 1] = points[2 * 29 + 1];
  EXPECT_EQ(velmora::faces::checkFace(velmora::faces::measureFace(folded, 0), why),
            FaceRefusal::kFoldedOutline);
  EXPECT_NE(why.find("folds"), std::string::npos) << why;

  // The same folded face lying on its side is judged in its own frame.
  std::array<float, 136> lying{};
  for (int i = 0; i < 68; ++i) lying[2 * i] = -folded[2 * i + 1], lying[2 * i + 1] = folded[2 * i];
  EXPECT_EQ(velmora::faces::checkFace(velmora::faces::measureFace(lying, 90), why),
            FaceRefusal::kFoldedOutline);
}

// A model file that is none is refused with a reason, not a crash; read in the background, its
// finder says so when asked, and its search ends in the same reason instead of fits.
TEST_F(Faces, AModelThatIsNoneIsRefused) {
  const std::string notAModel = std::string(VELMORA_TEST_DATA_DIR) + "/faces/cat.jpg";
  std::string error;
  EXPECT_EQ(FaceFinder::load(notAModel, {}, &error), nullptr);
  EXPECT_NE(error.find("cannot read the face model"), std::string::npos) << error;
  EXPECT_EQ(FaceFinder::load("/nonexistent/model.dat", {}, &error), nullptr);

  const std::unique_ptr<FaceFinder> background = FaceFinder::startLoading(notAModel);
  ASSERT_NE(background, nullptr);
  const Image picture = decoded(portrait());
  try {
    background->find(velmora::ImageView{picture.rgba.data(), picture.width, picture.height,
                                        static_cast<std::size_t>(picture.width) * 4});
    ADD_FAILURE() << "find gave faces without a model";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("cannot read the face model"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(background->ready(&error));
  EXPECT_NE(error.find("cannot read the face model"), std::string::npos) << error;
}

// The work shared out over threads (the grey copy's bands, the faces' fits, a large face's
// cut-outs) gives what one thread gives, point for point: the group enlarged to 7 megapixels,
// by finders read in the background, searched upright.
TEST_F(Faces, ThreadsOfOneSearchGiveWhatOneThreadGives) {
  const vips::VImage group =
      vips::VImage::new_from_file((std::string(VELMORA_TEST_DATA_DIR) + "/faces/three_men.jpg").c_str());
  const Image large = decoded(group.resize(8));
  const velmora::ImageView view{large.rgba.data(), large.width, large.height,
                                static_cast<std::size_t>(large.width) * 4};
  velmora::FaceFinderSettings one;
  one.searchTurns = false;
  one.threads = 1;
  velmora::FaceFinderSettings many = one;
  many.threads = 8;
  const std::unique_ptr<FaceFinder> single = FaceFinder::startLoading(FaceFinder::defaultModelPath(), one);
  const std::unique_ptr<FaceFinder> shared = FaceFinder::startLoading(FaceFinder::defaultModelPath(), many);
  std::string error;
  ASSERT_TRUE(shared->ready(&error)) << error;
  const std::vector<FoundFace> alone = single->find(view);
  const std::vector<FoundFace> together = shared->find(view);
  ASSERT_EQ(accepted(alone).size(), 3u);
  ASSERT_EQ(together.size(), alone.size());
  for (std::size_t i = 0; i < alone.size(); ++i) {
    EXPECT_EQ(together[i].points68, alone[i].points68) << "face " << i;
    EXPECT_EQ(together[i].score, alone[i].score) << "face " << i;
    EXPECT_EQ(together[i].refusal, alone[i].refusal) << "face " << i;
  }
}

}  // namespace
