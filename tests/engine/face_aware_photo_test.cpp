#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fine_detail.h"
#include "glasses.h"
#include "image_io.h"
#include "measured_regions.h"
#include "still_model.h"
#include "velmora/velmora.h"

// The face-aware skin model on photos through the C++ API, on the bundled portrait: its features
// keep their pixels, its cheeks are smoothed, what lies outside its zone is untouched, and its
// distances follow the face's size, not the picture's.
namespace {

using testsupport::Image;
using velmora::SkinModel;

constexpr float kSoften = 0.8f;
constexpr float kBlurRatio = 0.25f;

struct Portrait {
  Image picture;
  velmora::Landmarks face{};
};

Portrait loadPortrait() {
  Portrait p;
  p.picture = testsupport::loadPng(VELMORA_ASSETS_DIR "/portrait.png");
  const std::vector<float> xy = testsupport::loadPointPairs(VELMORA_ASSETS_DIR "/portrait.ibug68.txt");
  EXPECT_EQ(velmora::landmarksFrom68(xy.data(), xy.size(), p.face), velmora::Status::kOk);
  return p;
}

// The portrait at half size (2 x 2 means) with its landmarks.
Portrait halved(const Portrait& p) {
  Portrait h;
  h.picture.width = p.picture.width / 2;
  h.picture.height = p.picture.height / 2;
  h.picture.rgba.resize(static_cast<size_t>(h.picture.width) * h.picture.height * 4);
  for (int y = 0; y < h.picture.height; ++y) {
    for (int x = 0; x < h.picture.width; ++x) {
      for (int c = 0; c < 4; ++c) {
        const int sum = p.picture.pixel(2 * x, 2 * y)[c] + p.picture.pixel(2 * x + 1, 2 * y)[c] +
                        p.picture.pixel(2 * x, 2 * y + 1)[c] + p.picture.pixel(2 * x + 1, 2 * y + 1)[c];
        h.picture.pixel(x, y)[c] = static_cast<uint8_t>((sum + 2) / 4);
      }
    }
  }
  for (int i = 0; i < velmora::kLandmarkFloats; ++i) h.face[i] = p.face[i] / 2;
  return h;
}

class FaceAwarePhoto : public ::testing::Test {
 protected:
  void SetUp() override {
    velmora::EngineOptions options;
    options.logging = false;
    engine = std::make_unique<velmora::Engine>(options);
    lookup = stillmodel::identityLookup();
    ASSERT_EQ(engine->setLookupImage(
                  {lookup.rgba.data(), lookup.width, lookup.height, static_cast<size_t>(lookup.width) * 4}),
              velmora::Status::kOk);
  }

  // Smoothing only (flags 1, no whitening), the face given in the picture's own pixels.
  Image smoothed(const Image& picture, const velmora::Landmarks& face, SkinModel model,
                 const velmora::Landmarks* another = nullptr) {
    Image out = picture;
    velmora::PhotoRequest request;
    request.flags = velmora::kFrameBeauty;
    request.landmarks = velmora::LandmarkView(face);
    if (another != nullptr) request.faces = {velmora::LandmarkView(*another)};
    request.landmarkWidth = picture.width;
    request.landmarkHeight = picture.height;
    request.pointFlipY = true;
    request.beauty = {kSoften, 0.0f, kBlurRatio, model};
    EXPECT_EQ(engine->beautifyPhoto(
                  {out.rgba.data(), out.width, out.height, static_cast<size_t>(out.width) * 4}, request),
              velmora::Status::kOk);
    return out;
  }

  std::unique_ptr<velmora::Engine> engine;
  Image lookup;
};

int largestDifference(const Image& a, const Image& b, const std::vector<int>& pixels) {
  int largest = 0;
  for (int i : pixels) {
    for (int c = 0; c < 3; ++c) largest = std::max(largest, std::abs(a.rgba[4 * i + c] - b.rgba[4 * i + c]));
  }
  return largest;
}

double keptIn(const Image& before, const Image& after, const std::vector<int>& pixels) {
  return finedetail::kept(finedetail::fineDetail({before.rgba.data(), before.width, before.height}, pixels),
                          finedetail::fineDetail({after.rgba.data(), after.width, after.height}, pixels));
}

// The eyes and the mouth keep every pixel (the classic model changes them), the cheeks lose a good
// share of their fine detail, and a corner far outside the face's zone is untouched.
TEST_F(FaceAwarePhoto, FeaturesKeepTheirPixelsAndTheCheeksAreSmoothed) {
  const Portrait p = loadPortrait();
  const Image faceAware = smoothed(p.picture, p.face, SkinModel::kFaceAware);
  const Image classic = smoothed(p.picture, p.face, SkinModel::kClassic);
  testsupport::savePng(testsupport::outputPath("face_aware_portrait.png"),
                       testsupport::sideBySide(testsupport::sideBySide(p.picture, classic), faceAware));
  const int w = p.picture.width, h = p.picture.height;
  for (finedetail::RegionKind kind : {finedetail::RegionKind::kEyes, finedetail::RegionKind::kMouth}) {
    SCOPED_TRACE(finedetail::regionName(kind));
    const std::vector<int> region = finedetail::regionPixels(p.face, kind, w, h);
    ASSERT_GT(region.size(), 100u);
    EXPECT_EQ(largestDifference(p.picture, faceAware, region), 0);
    EXPECT_GT(largestDifference(p.picture, classic, region), 10) << "the classic model smooths it";
  }
  const std::vector<int> cheeks = finedetail::regionPixels(p.face, finedetail::RegionKind::kCheeks, w, h);
  const double cheeksKept = keptIn(p.picture, faceAware, cheeks);
  std::printf("portrait cheeks kept: face-aware %.1f %%, classic %.1f %%\n", 100 * cheeksKept,
              100 * keptIn(p.picture, classic, cheeks));
  EXPECT_LT(cheeksKept, 0.7);
  // The top-right corner lies beyond 4.5 eye distances of the face's centre.
  std::vector<int> corner;
  for (int y = 0; y < 40; ++y) {
    for (int x = w - 40; x < w; ++x) corner.push_back(y * w + x);
  }
  EXPECT_EQ(largestDifference(p.picture, faceAware, corner), 0);
  EXPECT_GT(largestDifference(p.picture, classic, corner), 0);
}

// The half-size portrait's face, alone in its picture and inside a picture three times as wide
// beside the full-size portrait, is smoothed the same: its distances come from its eye distance.
// The classic model's come from the picture's width and differ.
TEST_F(FaceAwarePhoto, DistancesFollowTheFaceNotThePicture) {
  const Portrait full = loadPortrait();
  const Portrait small = halved(full);
  Image collage;
  collage.width = full.picture.width + small.picture.width;
  collage.height = full.picture.height;
  collage.rgba.assign(static_cast<size_t>(collage.width) * collage.height * 4, 128);
  for (int y = 0; y < collage.height; ++y) {
    for (int x = 0; x < collage.width; ++x) {
      const bool left = x < full.picture.width;
      const bool inSmall = !left && y < small.picture.height;
      if (left) std::copy_n(full.picture.pixel(x, y), 4, collage.pixel(x, y));
      if (inSmall) std::copy_n(small.picture.pixel(x - full.picture.width, y), 4, collage.pixel(x, y));
    }
  }
  velmora::Landmarks moved = small.face;
  for (int i = 0; i < velmora::kLandmarkCount; ++i) moved[2 * i] += static_cast<float>(full.picture.width);

  for (SkinModel model : {SkinModel::kFaceAware, SkinModel::kClassic}) {
    SCOPED_TRACE(model == SkinModel::kFaceAware ? "face-aware" : "classic");
    const Image alone = smoothed(small.picture, small.face, model);
    const Image beside = smoothed(collage, moved, model);
    // The small face's box, well inside the small picture.
    double sum = 0.0;
    int count = 0;
    const std::array<double, 4> box = finedetail::faceBox(small.face);
    for (int y = static_cast<int>(box[1]); y < static_cast<int>(box[3]); ++y) {
      for (int x = static_cast<int>(box[0]); x < static_cast<int>(box[2]); ++x) {
        for (int c = 0; c < 3; ++c) {
          sum += std::abs(alone.pixel(x, y)[c] - beside.pixel(x + full.picture.width, y)[c]);
          ++count;
        }
      }
    }
    const double meanDifference = sum / count;
    std::printf("small face alone against beside a large one: mean difference %.3f levels\n", meanDifference);
    if (model == SkinModel::kFaceAware) {
      EXPECT_LT(meanDifference, 0.05);
    } else {
      EXPECT_GT(meanDifference, 0.5);
    }
  }
}

double meanChange(const Image& a, const Image& b, const std::vector<int>& pixels) {
  double sum = 0.0;
  for (int i : pixels) {
    for (int c = 0; c < 3; ++c) sum += std::abs(a.rgba[4 * i + c] - b.rgba[4 * i + c]);
  }
  return pixels.empty() ? 0.0 : sum / (3.0 * static_cast<double>(pixels.size()));
}

// Glasses drawn on the portrait: their thin rims stay as they are (the classic model blurs them
// into the skin), and the skin below the eyes, clear of the rims, is smoothed as much as without
// the glasses.
TEST_F(FaceAwarePhoto, GlassesRimsStaySharpAndTheSkinAroundThemIsSmoothed) {
  const Portrait p = loadPortrait();
  Image glasses = p.picture;
  const testsupport::DrawnGlasses drawn = testsupport::drawGlasses(glasses, p.face);
  ASSERT_GT(drawn.rims.size(), 200u);
  ASSERT_GT(drawn.lensSkin.size(), 50u);
  const Image faceAware = smoothed(glasses, p.face, SkinModel::kFaceAware);
  const Image classic = smoothed(glasses, p.face, SkinModel::kClassic);
  const Image bare = smoothed(p.picture, p.face, SkinModel::kFaceAware);
  testsupport::savePng(testsupport::outputPath("face_aware_glasses.png"),
                       testsupport::sideBySide(testsupport::sideBySide(glasses, classic), faceAware));
  const double rimsFaceAware = meanChange(glasses, faceAware, drawn.rims);
  const double rimsClassic = meanChange(glasses, classic, drawn.rims);
  const double skinWithGlasses = keptIn(glasses, faceAware, drawn.lensSkin);
  const double skinBare = keptIn(p.picture, bare, drawn.lensSkin);
  std::printf(
      "rims moved: face-aware %.2f levels, classic %.2f; skin by the rims kept %.1f %% (%.1f %% "
      "without the glasses)\n",
      rimsFaceAware, rimsClassic, 100 * skinWithGlasses, 100 * skinBare);
  EXPECT_LT(rimsFaceAware, 2.0);
  EXPECT_GT(rimsClassic, 10.0);
  EXPECT_LT(skinWithGlasses, 0.8);
  // 4.2 points apart on x86-64, 5.4 with arm64's filtering.
  EXPECT_LT(std::fabs(skinWithGlasses - skinBare), 0.07);
}

// Two faces whose zones overlap, a small one of another colour (red and blue exchanged) beside the
// portrait's: the portrait's cheeks are smoothed by its own chain as when it is given alone, not by
// its neighbour's (whose skin colour and distances differ), and the small face keeps its eyes.
TEST_F(FaceAwarePhoto, NeighboursZonesLeaveEachFaceItsOwnSmoothing) {
  const Portrait full = loadPortrait();
  const Portrait small = halved(full);
  // The small face's box, pasted beside the portrait's face, clear of its cheeks.
  Image pair = full.picture;
  const std::array<double, 4> box = finedetail::faceBox(small.face);
  const std::array<double, 4> big = finedetail::faceBox(full.face);
  const int dx = static_cast<int>(big[2]) + 4 - static_cast<int>(box[0]);
  const int dy = static_cast<int>(big[1]) - static_cast<int>(box[1]);
  for (int y = static_cast<int>(box[1]); y < static_cast<int>(box[3]); ++y) {
    for (int x = static_cast<int>(box[0]); x < static_cast<int>(box[2]); ++x) {
      if (x + dx >= pair.width || y + dy >= pair.height) continue;
      const uint8_t* from = small.picture.pixel(x, y);
      uint8_t* to = pair.pixel(x + dx, y + dy);
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
    }
  }
  velmora::Landmarks neighbour = small.face;
  for (int i = 0; i < velmora::kLandmarkCount; ++i) {
    neighbour[2 * i] += static_cast<float>(dx);
    neighbour[2 * i + 1] += static_cast<float>(dy);
  }
  const Image alone = smoothed(pair, full.face, SkinModel::kFaceAware);
  const Image both = smoothed(pair, full.face, SkinModel::kFaceAware, &neighbour);
  const std::vector<int> cheeks =
      finedetail::regionPixels(full.face, finedetail::RegionKind::kCheeks, pair.width, pair.height);
  const double keptAlone = keptIn(pair, alone, cheeks), keptBoth = keptIn(pair, both, cheeks);
  std::printf("portrait cheeks kept: given alone %.1f %%, with the neighbour %.1f %%\n", 100 * keptAlone,
              100 * keptBoth);
  EXPECT_LT(keptAlone, 0.7);
  EXPECT_LT(std::fabs(keptBoth - keptAlone), 0.02);
  const std::vector<int> eyes =
      finedetail::regionPixels(neighbour, finedetail::RegionKind::kEyes, pair.width, pair.height);
  EXPECT_GT(keptIn(pair, both, eyes), 0.95);
}

}  // namespace
