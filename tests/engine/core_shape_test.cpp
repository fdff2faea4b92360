/*
 * Checks that the engine core takes in a shape model or a face as a whole. A model that cannot be
 * read leaves the previous one in place, while a face that cannot be read leaves none at all. The
 * tests load asset files through the core, then compare the point lists held by its region
 * reshaper with copies taken earlier, and the gathered notes with the reasons expected.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "image_io.h"

namespace {

using namespace enginetest;
using velmora::mesh::PointList;

std::string asset(const char* name) { return testsupport::assetPath(std::string("overstate/") + name); }

TEST_F(CoreTest, ModelLoadsWholeOrNotAtAll) {
  ASSERT_EQ(core->loadShapeModel(asset("model.txt"), report), Status::kOk);
  const velmora::shape::ShapeModel& model = core->regionReshaper().model;
  ASSERT_EQ(model.points.size(), static_cast<size_t>(velmora::mesh::kMeshPointCount));
  EXPECT_EQ(model.triangles.size(), static_cast<size_t>(velmora::mesh::kFaceTriangleCount));
  EXPECT_EQ(model.triangleMap.rows, 640);
  EXPECT_EQ(model.triangleMap.cols, 480);
  // A copy, since model refers to the core's live object and would change along with it.
  const PointList loaded = model.points;
  for (const std::string& bad :
       {asset("missing.txt"), testsupport::shortAssetCopy("overstate/face_long.txt", 94)}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(core->loadShapeModel(bad, report), Status::kInvalidInput);
    EXPECT_EQ(core->regionReshaper().model.points, loaded);
  }
  // std::string(1, '\0') makes the NUL part of the string's length; appending the literal "\0"
  // would add nothing.
  EXPECT_EQ(core->loadShapeModel(asset("model.txt") + std::string(1, '\0'), report), Status::kInvalidInput);
  EXPECT_EQ(core->regionReshaper().model.points, loaded);
  const std::vector<std::string> said = notes();
  // One note for each refused load, in call order; the successful load adds none.
  ASSERT_EQ(said.size(), 3u);
  EXPECT_EQ(said[0], "pointFileRefused cannot open " + asset("missing.txt"));
  // rfind from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(said[1].rfind("pointFileRefused ", 0), 0u);
  EXPECT_NE(said[1].find(" holds 94 of 95 points"), std::string::npos) << said[1];
  EXPECT_EQ(said[2], "pathHoldsNul");
}

TEST_F(CoreTest, FaceIsSetClearedAndRefusedWhole) {
  const std::string path = asset("face_long.txt");
  EXPECT_EQ(core->setShapeFace(path, report), Status::kOk);
  ASSERT_EQ(core->regionReshaper().face.size(), static_cast<size_t>(velmora::mesh::kMeshPointCount));
  const PointList face = core->regionReshaper().face;
  core->clearShapeFace();
  EXPECT_TRUE(core->regionReshaper().face.empty());
  core->clearShapeFace();  // also when none is set
  EXPECT_TRUE(core->regionReshaper().face.empty());
  core->setShapeFace(path, report);
  EXPECT_EQ(core->regionReshaper().face, face);
  // A short or missing file leaves no face (transfer off).
  for (const std::string& bad :
       {testsupport::shortAssetCopy("overstate/face_long.txt", 50), asset("missing.txt")}) {
    SCOPED_TRACE(bad);
    // Set a face before each refusal, so that an empty list afterwards shows the refused call
    // cleared it.
    core->setShapeFace(path, report);
    EXPECT_EQ(core->setShapeFace(bad, report), Status::kInvalidInput);
    EXPECT_TRUE(core->regionReshaper().face.empty());
  }
  core->setShapeFace(path, report);
  EXPECT_EQ(core->setShapeFace(path + std::string(1, '\0'), report), Status::kInvalidInput);
  EXPECT_TRUE(core->regionReshaper().face.empty()) << "a path holding a NUL leaves no face either";
  // Loading a model keeps the face; setting a face keeps the model.
  core->setShapeFace(path, report);
  ASSERT_EQ(core->loadShapeModel(asset("model.txt"), report), Status::kOk);
  EXPECT_EQ(core->regionReshaper().face, face);
  const PointList model = core->regionReshaper().model.points;
  core->clearShapeFace();
  EXPECT_EQ(core->regionReshaper().model.points, model);
}

}  // namespace
