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

FrameCall frameCall(int slot = 0, int size = kSize) {
  FrameCall call;
  call.slot = slot;
  call.inputWidth = call.inputHeight = call.outputWidth = call.outputHeight = size;
  return call;
}

// Every refused call: its code, its one error line, and whether the slot took the new size first.
TEST_F(CoreTest, RefusedFramesAnswerTheirCodeAndOneErrorLineAfterTheResize) {
  ASSERT_EQ(init().slot, 0);
  struct Case {
    const char* name;
    void (*change)(FrameCall&, Quads&);
    Status code;
    std::string error;
    bool resized;
  };
  const std::string limits = outputLimitsText();
  const Case cases[] = {
      {"negative handle", [](FrameCall& c, Quads&) { c.slot = -1; }, Status::kNoSlot,
       "faceLum_makeup_draw return -2", false},
      {"free slot", [](FrameCall& c, Quads&) { c.slot = 4; }, Status::kNoSlot,
       "faceLum_makeup_draw return -2", false},
      {"handle past the table", [](FrameCall& c, Quads&) { c.slot = 10; }, Status::kNoSlot,
       "faceLum_makeup_draw return -2", false},
      {"empty texture coordinates", [](FrameCall&, Quads& q) { q.texCoords.clear(); }, Status::kInvalidInput,
       "faceLum_makeup_draw jVerxLength=8, jFragLength=0 return -1", true},
      {"no positions", [](FrameCall&, Quads& q) { q.nullPositions = true; }, Status::kInvalidInput,
       "faceLum_makeup_draw jVerx=null, jFrag=set return -1", true},
      {"no matrix", [](FrameCall&, Quads& q) { q.nullMatrix = true; }, Status::kInvalidInput,
       "faceLum_makeup_draw jMatrix=null return -1", true},
      {"short matrix", [](FrameCall&, Quads& q) { q.matrix.resize(15); }, Status::kInvalidInput,
       "faceLum_makeup_draw jMatrixLength=15 return -1", true},
      {"three positions", [](FrameCall&, Quads& q) { q.positions.resize(3); }, Status::kInvalidInput,
       "faceLum_makeup_draw jVerxLength=3, jFragLength=8 return -1", true},
      {"seven texture coordinates", [](FrameCall&, Quads& q) { q.texCoords.resize(7); },
       Status::kInvalidInput, "faceLum_makeup_draw jVerxLength=8, jFragLength=7 return -1", true},
      // A size the GL cannot hold is refused before the slot is touched.
      {"zero width", [](FrameCall& c, Quads&) { c.outputWidth = 0; }, Status::kInvalidInput,
       "faceLum_makeup_draw outWidth=0, outHeight=40 outside 1x1.." + limits + " return -1", false},
      {"negative height", [](FrameCall& c, Quads&) { c.outputHeight = -1; }, Status::kInvalidInput,
       "faceLum_makeup_draw outWidth=48, outHeight=-1 outside 1x1.." + limits + " return -1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A good draw at 64 x 64 first, then the refused one asks for 48 x 40.
    ASSERT_EQ(drawFrame(frameCall(), 0), Status::kOk);
    FrameCall call = frameCall();
    call.outputWidth = 48;
    call.outputHeight = 40;
    Quads quads;
    c.change(call, quads);
    log.clear();
    EXPECT_EQ(drawFrame(call, 1, quads), c.code);
    EXPECT_EQ(errors(), std::vector<std::string>{c.error});
    EXPECT_EQ(traces().size(), 1u) << "the trace comes first, always";
    EXPECT_EQ(core->outputWidth(0), c.resized ? 48 : kSize);
    EXPECT_EQ(core->outputHeight(0), c.resized ? 40 : kSize);
  }
}

// A new slot is sized by its first draw even when that draw is refused.
TEST_F(CoreTest, RefusedDrawKeepsTheNewSize) {
  ASSERT_EQ(init().slot, 0);
  const velmora::beauty::CameraPipeline* slot = core->pipeline(0);
  ASSERT_FALSE(slot->sized());
  EXPECT_EQ(slot->downscale(), 1);
  Quads quads;
  quads.texCoords.clear();
  EXPECT_EQ(drawFrame(frameCall(0, 32), 0, quads), Status::kInvalidInput);
  EXPECT_TRUE(slot->sized());
  EXPECT_EQ(slot->downscale(), 4);
  EXPECT_EQ(slot->pass(0).width, 32);
  EXPECT_EQ(slot->pass(1).width, 8);
  EXPECT_EQ(core->outputWidth(0), 32);
  EXPECT_EQ(core->outputHeight(0), 32);
}

// The region reshape takes the landmark frame of the call, exchanged for quarter turns, and the
// flags; without landmarks only those are set.
TEST_F(CoreTest, RegionFramesSetTheReshapersFrame) {
  ASSERT_EQ(init().slot, 0);
  const std::vector<float> landmarks(190, 8.0f);
  FrameCall call = frameCall(0, 16);
  call.inputWidth = 1280;
  call.inputHeight = 720;
  call.flipX = 1;
  struct Case {
    int rotate;
    bool withFace;
    int width, height;
  };
  const Case cases[] = {
      {1, true, 720, 1280}, {3, false, 720, 1280}, {2, true, 1280, 720}, {0, false, 1280, 720}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotate);
    call.rotate = c.rotate;
    ASSERT_EQ(drawRegionFrame(call, Quads(), c.withFace ? &landmarks : nullptr), Status::kOk);
    const velmora::mesh::FaceMesh& mesh = core->regionReshaper().mesh;
    EXPECT_EQ(mesh.width, c.width);
    EXPECT_EQ(mesh.height, c.height);
    EXPECT_TRUE(mesh.flipX);
    EXPECT_FALSE(mesh.flipY);
  }
  // The bad calls still took the new output size.
  call.outputWidth = call.outputHeight = 40;
  Quads empty;
  empty.texCoords.clear();
  EXPECT_EQ(drawRegionFrame(call, empty, &landmarks), Status::kInvalidInput);
  EXPECT_EQ(core->outputWidth(0), 40);
  EXPECT_EQ(core->outputHeight(0), 40);
}

// The adaptive skin model of a slot reads the face's patches on its first frame with a face and then
// every eighth, follows the face from then on, and reads the landmarks in every mode.
TEST_F(CoreTest, AdaptiveSkinReadsThePatchesEveryEighthFrame) {
  ASSERT_EQ(init().slot, 0);
  ASSERT_EQ(core->setSkinModel(0, velmora::SkinModel::kAdaptive), Status::kOk);
  velmora::SkinModel model = velmora::SkinModel::kClassic;
  ASSERT_TRUE(core->skinModel(0, &model));
  EXPECT_EQ(model, velmora::SkinModel::kAdaptive);
  EXPECT_FALSE(core->skinModel(3, &model));
  EXPECT_EQ(core->setSkinModel(-1, velmora::SkinModel::kAdaptive), Status::kInvalidInput);
  EXPECT_EQ(core->setSkinModel(3, velmora::SkinModel::kAdaptive), Status::kNoSlot);

  // The reference face of the shape model: 95 points in a 480 x 640 frame.
  const std::vector<float> face = testsupport::loadPointPairs(testsupport::assetPath("overstate/model.txt"));
  ASSERT_EQ(face.size(), 190u);
  const auto& skin = core->pipeline(0)->skinModel();
  FrameCall call = frameCall(0, 0);
  call.inputWidth = call.outputWidth = 480;
  call.inputHeight = call.outputHeight = 640;
  const long before = skin.readCount();
  constexpr int kFrames = 2 * velmora::beauty::SkinColourTracker::kReadInterval + 1;
  for (int frame = 0; frame < kFrames; ++frame) {
    ASSERT_EQ(drawFrame(call, 1, Quads(), &face), Status::kOk);
  }
  EXPECT_EQ(skin.readCount() - before, 3) << "frames 0, 8 and 16 read";
}

}  // namespace

namespace {

// A warp strong enough to fold the face's mesh is drawn back, and said once per face in each
// slot: again only after a frame without a face. A warp that folds nothing says nothing.
TEST_F(CoreTest, AFoldingWarpIsSaidOncePerFace) {
  ASSERT_EQ(init().slot, 0);
  ASSERT_EQ(init().slot, 1);
  velmora::Landmarks points{};
  const testsupport::RealFace face = testsupport::loadRealFaces().at(0);
  ASSERT_EQ(velmora::landmarksFromMesh(face.mesh478.data(), face.mesh478.size(), points), Status::kOk);
  const Quads quads;
  const auto readQuads = [&quads](FrameQuads& out) { return quads.read(out); };
  auto foldLines = [this] {
    int lines = 0;
    for (const std::string& text :
         log.texts(velmora::kEngineLogTag, static_cast<int>(velmora::LogPriority::kInfo))) {
      if (text.find("would fold") != std::string::npos) ++lines;
    }
    return lines;
  };
  enum Frame { kFolding, kSound, kNoFace };
  auto draw = [&](int slot, Frame frame) {
    const auto readLandmarks = [&] {
      return frame == kNoFace ? FloatView{} : FloatView{points.data(), static_cast<int>(points.size())};
    };
    FrameCall call = frameCall(slot, 64);
    call.inputWidth = call.inputHeight = 1024;
    const float eyeLevel = frame == kFolding ? 12.0f : 1.0f;
    return core->drawFrame(call, 2, readQuads, readLandmarks, 0, 0, 0, eyeLevel, 0.45f);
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
