#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "beauty/camera_pipeline.h"
#include "core_fixture.h"
#include "image_io.h"
#include "real_faces.h"
#include "velmora/landmarks.h"

namespace {

using namespace enginetest;

constexpr int kSize = 64;

// What every draw call does first: a slot that is not live or a size the slot cannot hold leaves
// the slot as it was; a new size remakes its pass textures, also for a slot never drawn.
TEST_F(CoreTest, PrepareFrameRefusesOrSizesTheSlot) {
  ASSERT_EQ(init().slot, 0);
  const velmora::beauty::CameraPipeline* slot = core->pipeline(0);
  ASSERT_FALSE(slot->sized());
  ASSERT_EQ(core->prepareFrame(Call::kDrawFrame, 0, 32, 32, report), Status::kOk);
  EXPECT_TRUE(slot->sized());
  EXPECT_EQ(slot->downscale(), 4);
  EXPECT_EQ(slot->pass(0).width, 32);
  EXPECT_EQ(slot->pass(1).width, 8);
  struct Case {
    const char* name;
    int slot, width, height;
    Status code;
    std::string note;
  };
  const Case cases[] = {
      {"negative handle", -1, 48, 40, Status::kNoSlot, "slotNotLive"},
      {"free slot", 4, 48, 40, Status::kNoSlot, "slotNotLive"},
      {"handle past the table", 10, 48, 40, Status::kNoSlot, "slotNotLive"},
      {"zero width", 0, 0, 40, Status::kInvalidInput, "outputSizeRefused 0x40"},
      {"negative height", 0, 48, -1, Status::kInvalidInput, "outputSizeRefused 48x-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(core->prepareFrame(Call::kDrawFrame, c.slot, c.width, c.height, report), c.code);
    EXPECT_EQ(notes(), std::vector<std::string>{c.note});
    EXPECT_EQ(core->outputWidth(0), 32);
    EXPECT_EQ(core->outputHeight(0), 32);
  }
  EXPECT_EQ(core->prepareFrame(Call::kDrawFrame, 0, 48, 40, report), Status::kOk);
  EXPECT_EQ(core->outputWidth(0), 48);
  EXPECT_EQ(core->outputHeight(0), 40);
  EXPECT_TRUE(notes().empty());
}

// The region reshape takes the landmark frame of the call, exchanged for quarter turns, and the
// flags; without landmarks only those are set.
TEST_F(CoreTest, RegionFramesSetTheReshapersFrame) {
  ASSERT_EQ(init().slot, 0);
  const std::vector<float> landmarks(190, 8.0f);
  velmora::FrameInput frame = frameOf(16);
  frame.inputWidth = 1280;
  frame.inputHeight = 720;
  frame.flipX = true;
  struct Case {
    int rotate;
    bool withFace;
    int width, height;
  };
  const Case cases[] = {
      {1, true, 720, 1280}, {3, false, 720, 1280}, {2, true, 1280, 720}, {0, false, 1280, 720}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotate);
    frame.rotate = c.rotate;
    const velmora::LandmarkView face =
        c.withFace ? velmora::LandmarkView(landmarks.data(), landmarks.size()) : velmora::LandmarkView();
    ASSERT_EQ(core->drawRegionFrame(0, frame, face, {}, {}, Core::BulgeCentres::kJavaApi, report),
              Status::kOk);
    const velmora::mesh::FaceMesh& mesh = core->frameMesh(0);
    EXPECT_EQ(mesh.width, c.width);
    EXPECT_EQ(mesh.height, c.height);
    EXPECT_TRUE(mesh.flipX);
    EXPECT_FALSE(mesh.flipY);
  }
}

// The adaptive skin model of a slot reads the face's patches on its first frame with a face and then
// every eighth, follows the face from then on, and reads the landmarks in every mode.
TEST_F(CoreTest, AdaptiveSkinReadsThePatchesEveryEighthFrame) {
  ASSERT_EQ(init().slot, 0);
  // The reference face of the shape model: 95 points in a 480 x 640 frame.
  const std::vector<float> face = testsupport::loadPointPairs(testsupport::assetPath("overstate/model.txt"));
  ASSERT_EQ(face.size(), 190u);
  const auto& skin = core->pipeline(0)->skinModel();
  velmora::FrameInput frame = frameOf(0);
  frame.inputWidth = frame.outputWidth = 480;
  frame.inputHeight = frame.outputHeight = 640;
  velmora::BeautyLevels beauty{0.5f, 0.5f, 0.45f, velmora::SkinModel::kAdaptive};
  const long before = skin.readCount();
  constexpr int kFrames = 2 * velmora::beauty::SkinColourTracker::kReadInterval + 1;
  for (int i = 0; i < kFrames; ++i) {
    ASSERT_EQ(
        core->drawFrame(0, frame, velmora::kFrameBeauty, {face.data(), face.size()}, beauty, {}, report),
        Status::kOk);
  }
  EXPECT_EQ(skin.readCount() - before, 3) << "frames 0, 8 and 16 read";
  EXPECT_EQ(skin.model(), velmora::SkinModel::kAdaptive);
  beauty.skinModel = velmora::SkinModel::kClassic;
  ASSERT_EQ(core->drawFrame(0, frame, velmora::kFrameBeauty, {face.data(), face.size()}, beauty, {}, report),
            Status::kOk);
  EXPECT_EQ(skin.model(), velmora::SkinModel::kClassic) << "each frame draws with the model it is given";
}

// A warp strong enough to fold the face's mesh is drawn back, and said once per face in each
// slot: again only after a frame without a face. A warp that folds nothing says nothing.
TEST_F(CoreTest, AFoldingWarpIsSaidOncePerFace) {
  ASSERT_EQ(init().slot, 0);
  ASSERT_EQ(init().slot, 1);
  velmora::Landmarks points{};
  const testsupport::RealFace face = testsupport::loadRealFaces().at(0);
  ASSERT_EQ(velmora::landmarksFromMesh(face.mesh478.data(), face.mesh478.size(), points), Status::kOk);
  enum Frame { kFolding, kSound, kNoFace };
  auto draw = [&](int slot, Frame frame) {
    const velmora::LandmarkView landmarks =
        frame == kNoFace ? velmora::LandmarkView() : velmora::LandmarkView(points);
    velmora::FrameInput input = frameOf(64);
    input.inputWidth = input.inputHeight = 1024;
    const float eyeLevel = frame == kFolding ? 12.0f : 1.0f;
    return core->drawFrame(slot, input, velmora::kFrameReshape, landmarks, {}, {0.0f, eyeLevel}, report);
  };
  int said = 0;
  auto foldLines = [&] {
    for (const std::string& note : notes()) {
      if (note.rfind("warpDrawnBack", 0) == 0) ++said;
    }
    return said;
  };
  struct Step {
    int slot;
    Frame frame;
    int linesAfter;
  };
  const Step steps[] = {{0, kSound, 0},   {0, kFolding, 1}, {0, kFolding, 1}, {0, kSound, 1},
                        {0, kFolding, 1}, {1, kFolding, 2}, {0, kNoFace, 2},  {0, kFolding, 3}};
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::Message() << "slot " << step.slot << " frame " << step.frame);
    ASSERT_EQ(draw(step.slot, step.frame), Status::kOk);
    EXPECT_EQ(foldLines(), step.linesAfter);
  }
}

}  // namespace
