#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "captured_log.h"
#include "engine_fixture.h"
#include "face_collage.h"
#include "gl_context.h"
#include "still_model.h"
#include "velmora/velmora.h"

// Photos with several faces through the public C++ API: one call, each face within its own
// neighbourhood.
namespace {

using velmora::Status;

// Fine-grained texture: every pixel differs from its neighbours.
std::vector<uint8_t> texture(int width, int height) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < rgba.size(); ++i) {
    rgba[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>((i * 2654435761u) >> 24);
  }
  return rgba;
}

class PhotoFacesTest : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    identity = stillmodel::identityLookup();
    ASSERT_EQ(engine->setLookupImage({identity.rgba.data(), identity.width, identity.height,
                                      static_cast<size_t>(identity.width) * 4}),
              Status::kOk);
  }
  std::vector<uint8_t> photoOf(std::vector<uint8_t> rgba, int width, int height,
                               const velmora::PhotoRequest& request) {
    EXPECT_EQ(engine->beautifyPhoto({rgba.data(), width, height, static_cast<size_t>(width) * 4}, request),
              Status::kOk);
    return rgba;
  }

  // The request's views point into `faces`, which must outlive it.
  static velmora::PhotoRequest requestFor(int flags, int width, int height,
                                          const std::vector<velmora::Landmarks>& faces) {
    velmora::PhotoRequest request;
    request.flags = flags;
    request.landmarkWidth = width;
    request.landmarkHeight = height;
    request.faces.assign(faces.begin(), faces.end());
    request.beauty = {0.8f, 0.5f, 0.25f, velmora::SkinModel::kClassic};
    request.reshape = {1.0f, 1.0f};
    return request;
  }

  testsupport::Image identity;
};

// A collage of sixteen faces in one call: far from every face the photo is the input bit for bit
// (the reshape alone) or the smoothing's picture bit for bit (with the smoothing); the faces are
// reshaped. The single-face field and the list say the same.
TEST_F(PhotoFacesTest, ManyFacesLeaveThePictureFarFromThemAsItWas) {
  constexpr int kColumns = 4, kRows = 4, kCell = 96;
  constexpr int kWidth = kColumns * kCell, kHeight = kRows * kCell;
  const std::vector<velmora::Landmarks> faces = testsupport::collageFaces(kColumns, kRows, kCell, kCell);
  std::vector<testsupport::FaceBox> boxes;
  for (const velmora::Landmarks& face : faces) boxes.push_back(testsupport::faceBox(face));
  const std::vector<uint8_t> input = texture(kWidth, kHeight);

  const std::vector<uint8_t> reshaped =
      photoOf(input, kWidth, kHeight, requestFor(2, kWidth, kHeight, faces));
  const std::vector<uint8_t> smoothed =
      photoOf(input, kWidth, kHeight, requestFor(1, kWidth, kHeight, faces));
  const std::vector<uint8_t> both = photoOf(input, kWidth, kHeight, requestFor(3, kWidth, kHeight, faces));
  int far = 0, reshapedNear = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const size_t i = (static_cast<size_t>(y) * kWidth + x) * 4;
      const bool isFar = std::all_of(boxes.begin(), boxes.end(), [&](const testsupport::FaceBox& b) {
        return b.distance(x + 0.5, y + 0.5) > b.size();
      });
      if (isFar) {
        ++far;
        ASSERT_EQ(std::memcmp(&reshaped[i], &input[i], 4), 0) << "flag 2 at " << x << "," << y;
        ASSERT_EQ(std::memcmp(&both[i], &smoothed[i], 4), 0) << "flag 3 at " << x << "," << y;
      } else if (std::memcmp(&reshaped[i], &input[i], 4) != 0) {
        ++reshapedNear;
      }
    }
  }
  EXPECT_GT(far, kWidth * kHeight / 20);
  EXPECT_GT(reshapedNear, kWidth * kHeight / 20);

  // The first face as `landmarks`, the others in the list: the same photo.
  const std::vector<velmora::Landmarks> others(faces.begin() + 1, faces.end());
  velmora::PhotoRequest split = requestFor(2, kWidth, kHeight, others);
  split.landmarks = faces.front();
  EXPECT_EQ(photoOf(input, kWidth, kHeight, split), reshaped);
}

// Unusable faces are left out with a line; the others are reshaped.
TEST_F(PhotoFacesTest, UnusableFacesAreLeftOut) {
  constexpr int kSide = 256;
  const std::vector<uint8_t> input = texture(kSide, kSide);
  const velmora::Landmarks good = testsupport::portraitFace(0.5f, 0.0f, 0.0f);
  velmora::Landmarks bad = testsupport::portraitFace(0.5f, 128.0f, 128.0f);
  bad[7] = std::nanf("");
  const std::vector<velmora::Landmarks> faces = {good, bad}, goodOnly = {good};
  velmora::PhotoRequest request = requestFor(2, kSide, kSide, faces);
  const std::vector<float> shortFace(good.begin(), good.begin() + 100);
  request.faces.push_back({shortFace.data(), shortFace.size()});
  const std::vector<uint8_t> withBad = photoOf(input, kSide, kSide, request);
  EXPECT_EQ(withBad, photoOf(input, kSide, kSide, requestFor(2, kSide, kSide, goodOnly)));
  EXPECT_NE(withBad, input);
  EXPECT_GE(log.texts(velmora::kEngineLogTag, 6).size(), 2u) << "each unusable face says why";
}

// The picture's edges stay where they are at the strongest levels, faces reaching over them.
TEST_F(PhotoFacesTest, EdgesStayAtTheStrongestLevels) {
  constexpr int kWidth = 300, kHeight = 200;
  const std::vector<uint8_t> input = texture(kWidth, kHeight);
  const std::vector<velmora::Landmarks> faces = {testsupport::portraitFace(0.5f, -60.0f, -30.0f),
                                                 testsupport::portraitFace(0.5f, 170.0f, 90.0f)};
  for (const float level : {10.0f, -10.0f}) {
    SCOPED_TRACE(level);
    velmora::PhotoRequest request = requestFor(2, kWidth, kHeight, faces);
    request.reshape = {level, level};
    const std::vector<uint8_t> output = photoOf(input, kWidth, kHeight, request);
    EXPECT_NE(output, input);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        if (x != 0 && y != 0 && x != kWidth - 1 && y != kHeight - 1) continue;
        const size_t i = (static_cast<size_t>(y) * kWidth + x) * 4;
        ASSERT_EQ(std::memcmp(&output[i], &input[i], 4), 0) << x << "," << y;
      }
    }
  }
}

// Tiles: a photo cut into tiles by a small budget, with faces across the tile borders, gives the
// untiled picture within one level, with the classic model and with the face-aware one (whose
// chains, one per face, read as far as each face's distances take them).
TEST_F(PhotoFacesTest, TiledPhotosGiveTheUntiledPicture) {
  constexpr int kWidth = 1200, kHeight = 900;
  const std::vector<uint8_t> input = texture(kWidth, kHeight);
  // Faces on the middle lines, where the tiles meet, and in the corners; two of them close
  // together across the middle, drawn from their summed field.
  const std::vector<velmora::Landmarks> faces = {
      testsupport::portraitFace(1.0f, 600.0f - 230.0f, 450.0f - 120.0f),
      testsupport::portraitFace(0.6f, 0.0f, 0.0f),
      testsupport::portraitFace(0.6f, 900.0f, 600.0f),
      testsupport::portraitFace(0.4f, 520.0f, 20.0f),
      testsupport::portraitFace(0.5f, 470.0f, 600.0f),
      testsupport::portraitFace(0.5f, 540.0f, 610.0f)};
  for (velmora::SkinModel model : {velmora::SkinModel::kClassic, velmora::SkinModel::kFaceAware}) {
    SCOPED_TRACE(model == velmora::SkinModel::kClassic ? "classic" : "face-aware");
    velmora::PhotoRequest request = requestFor(3, kWidth, kHeight, faces);
    request.beauty.skinModel = model;
    engine->setPhotoMemoryBudget(velmora::kDefaultPhotoMemoryBudget);
    const std::vector<uint8_t> whole = photoOf(input, kWidth, kHeight, request);
    EXPECT_NE(whole, input);
    // A budget that cuts the full-size passes, and one that cuts the reduced chains too.
    for (std::size_t budget : {std::size_t{40} << 20, std::size_t{1}}) {
      SCOPED_TRACE(budget);
      engine->setPhotoMemoryBudget(budget);
      log.clear();
      const std::vector<uint8_t> tiled = photoOf(input, kWidth, kHeight, request);
      bool cut = false, reducedCut = false;
      for (const testsupport::LoggedMessage& m : log.messages()) {
        if (m.text.find("beautifyPhoto: 1200x900 in") == std::string::npos) continue;
        cut = cut || m.text.find(" 1 full") == std::string::npos;
        reducedCut = reducedCut || m.text.find(" 1 reduced") == std::string::npos;
      }
      EXPECT_TRUE(cut) << "the budget cut the photo into tiles";
      if (budget == 1) {
        EXPECT_TRUE(reducedCut) << "the reduced chains are cut too";
      }
      int largest = 0;
      for (size_t i = 0; i < whole.size(); ++i) largest = std::max(largest, std::abs(whole[i] - tiled[i]));
      // With the smallest tiles the reduced chains are cut too, and their seams' roundings reach
      // 2 levels on the texture's sharpest edges (one byte of the 4.3 million).
      EXPECT_LE(largest, budget == 1 ? 2 : 1);
    }
  }
}

}  // namespace
