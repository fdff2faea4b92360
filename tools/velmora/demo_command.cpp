/*
 * Draws one portrait many times, each time with a different engine effect, and writes two PNGs: a
 * labelled grid of the results and a picture of the landmarks. runDemo settles the output paths,
 * then reads the inputs, and only then makes the engine. Tiles gather in one vector, the untouched
 * portrait first, then the camera effects, then the photo path, and contactSheet lays them out in
 * that order. One engine serves both paths, so what the camera part leaves set or dropped in it
 * matters to the photo tile that follows.
 */
#include "demo_command.h"

#include <cstdio>
#include <filesystem>

#include "camera_session.h"
#include "drawing.h"
#include "engine_setup.h"
#include "image_input.h"
#include "image_output.h"
#include "landmark_file.h"
#include "level_options.h"
#include "message_text.h"
#include "photo_steps.h"
#include "points_command.h"
#include "tool_error.h"
#include "tool_paths.h"

namespace velmora::tool {

namespace {

namespace fs = std::filesystem;

// With 4 columns, 300 pixel tiles and 6 pixel gaps, the sheet is 4 * 306 + 6 = 1230 pixels wide.
constexpr int kColumns = 4;
constexpr int kTile = 300;
constexpr int kLabelHeight = 26;
constexpr int kGap = 6;
constexpr int kLabelScale = 2;
constexpr Rgb kBackground = 0x202020;
constexpr Rgb kLabelColour = 0xf0f0f0;
// The tiles show the face and a little around it.
constexpr double kFaceMargin = 0.3;
constexpr int kPointsWidth = 1400;
// Levels of the tiles: strong enough to be seen at tile size.
constexpr float kFull = 1.0f;
constexpr float kBulge = 0.6f;

// The image stays in the portrait's pixel coordinates, because contactSheet cuts the same face
// square out of each tile.
struct Tile {
  std::string label;
  RgbaImage image;
};

// Every camera effect, each drawn on its own with the others off.
void cameraTiles(Engine& engine, const RgbaImage& lookup, const RgbaImage& portrait, const Landmarks& points,
                 std::vector<Tile>& tiles) {
  // Held for the whole function, so all the camera tiles share one session; its slot is released
  // on return.
  CameraSession session(engine, lookup);
  // Only the two strengths are zero here; the blur ratio and skin model match those of full, so
  // the two differ in strength alone.
  const BeautyLevels none{0.0f, 0.0f, kDefaultBlurRatio, SkinModel::kClassic};
  const BeautyLevels full{kFull, kFull, kDefaultBlurRatio, SkinModel::kClassic};
  // Each draw starts from the unchanged portrait, so effects do not build up from one tile to the
  // next.
  auto frame = [&](const char* label, int flag, const BeautyLevels& beauty, const FaceEyeLevels& reshape) {
    tiles.push_back({label, session.draw(portrait, "drawFrame", [&](int slot, const FrameInput& input) {
                       return engine.drawFrame(slot, input, flag, points, beauty, reshape);
                     })});
  };
  auto regions = [&](const char* label, const RegionLevels& levels) {
    tiles.push_back({label, session.draw(portrait, "drawFrameV2", [&](int slot, const FrameInput& input) {
                       return engine.drawRegionFrame(slot, input, points, none, levels);
                     })});
  };
  frame("smooth + whiten", kFrameBeauty, full, {});
  frame("slim face + big eyes", kFrameReshape, none, {kFull, kFull});
  // The position of the single non-zero value picks the effect; the other four stay at 0.
  regions("slim outline", {kFull, 0, 0, 0, 0});
  regions("smaller face", {0, kFull, 0, 0, 0});
  regions("nose", {0, 0, kFull, 0, 0});
  regions("forehead", {0, 0, 0, kFull, 0});
  regions("eye bulge", {0, 0, 0, 0, kBulge});
  tiles.push_back(
      {"caricature", session.draw(portrait, "drawOverstateFrame", [&](int slot, const FrameInput& input) {
         return engine.drawCaricatureFrame(slot, input, kFrameReshape, points, none, kFull);
       })});
  // The model is loaded once, before the loop sets one face after the other on it.
  const std::string model = assetPath("overstate/model.txt");
  checkEngine(engine.loadShapeModel(model), "loading the bundled shape model " + model);
  for (const auto& [label, file] :
       {std::pair<const char*, const char*>{"shape: long face", "overstate/face_long.txt"},
        {"shape: wide-set eyes", "overstate/face_wide_eyes.txt"}}) {
    // The face stays set in the engine, so the regions call below shows it while passing no levels
    // of its own.
    checkEngine(engine.setShapeFace(assetPath(file)), "loading the bundled shape face " + assetPath(file));
    regions(label, {});
  }
  // The engine outlives this function, so the shape face must not remain set for later drawing.
  engine.clearShapeFace();
}

// Works on a copy of the pixels because beautifyPicture changes the picture it is given, while
// runDemo still needs the portrait for the landmark picture. The levels are the tool's defaults,
// not the full strength of the camera tiles.
RgbaImage photoTile(Engine& engine, const RgbaImage& portrait, const Landmarks& points) {
  RgbaImage photo(portrait.width(), portrait.height());
  std::copy(portrait.data(), portrait.data() + portrait.byteSize(), photo.data());
  PhotoRecipe recipe;
  recipe.flags = kFrameBeautyAndReshape;
  recipe.beauty = {kDefaultSoften, kDefaultWhiten, kDefaultBlurRatio, SkinModel::kClassic};
  recipe.reshape = {kDefaultFace, kDefaultEye};
  recipe.faces = {points};
  beautifyPicture(engine, photo, recipe);
  return photo;
}

// The tiles in rows, each cropped to the face and labelled above.
RgbaImage contactSheet(const std::vector<Tile>& tiles, const Landmarks& points) {
  // One square, computed from the landmarks, serves all tiles, so the face sits at the same place
  // in each and they can be compared.
  const FaceSquare square = faceSquare(points, kFaceMargin);
  // Rounds up so that a partly filled last row gets its space: 12 tiles give (12 + 3) / 4 = 3
  // rows, 13 give 4.
  const int rows = (static_cast<int>(tiles.size()) + kColumns - 1) / kColumns;
  const int cellWidth = kTile + kGap;
  const int cellHeight = kTile + kLabelHeight + kGap;
  // Each cell carries a gap on its right and below; the extra kGap adds the left and top margins.
  RgbaImage sheet(kColumns * cellWidth + kGap, rows * cellHeight + kGap);
  fillRect(sheet, 0, 0, sheet.width(), sheet.height(), kBackground);
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    const int x = kGap + static_cast<int>(i % kColumns) * cellWidth;
    const int y = kGap + static_cast<int>(i / kColumns) * cellHeight;
    // A copy, since the loop below shortens it until it fits the tile. At scale 2, 25 characters
    // take (25 * 6 - 1) * 2 = 298 pixels and fit in 300; a 26th would not.
    std::string label = tiles[i].label;
    while (textWidth(label, kLabelScale) > kTile && label.size() > 1) label.pop_back();
    // Centres the text in its strip: glyphs are 7 * 2 = 14 pixels high, which leaves (26 - 14) / 2
    // = 6 above.
    drawText(sheet, label, x + 2, y + (kLabelHeight - kGlyphHeight * kLabelScale) / 2, kLabelScale,
             kLabelColour);
    // The square may reach past the portrait's border; resample clamps its pixel indices, so no
    // crop is needed first.
    paste(sheet, resample(tiles[i].image, square.left, square.top, square.side, square.side, kTile, kTile), x,
          y + kLabelHeight);
  }
  return sheet;
}

}  // namespace

// Throws before any drawing if the folder, an output path, an input file or the landmarks' fit is
// wrong, so the costly steps run only on checked arguments.
void runDemo(const DemoArgs& args) {
  const std::string portraitPath = args.portrait.empty() ? assetPath("portrait.png") : args.portrait;
  const std::string landmarkPath = args.landmarks.empty() ? assetPath("portrait.ibug68.txt") : args.landmarks;
  // With an error_code, create_directories reports failure without throwing, so it can become a
  // ToolError that names the folder. A folder that already exists is no error.
  std::error_code error;
  fs::create_directories(args.outDir, error);
  if (error || !fs::is_directory(args.outDir)) {
    throw ToolError(ExitCode::kFile,
                    "cannot make folder " + args.outDir + (error ? ": " + error.message() : ""));
  }
  // The demo's own outputs of an earlier run are replaced, nothing else.
  const OutputPolicy replace{false, true};
  const std::string sheetPath = (fs::path(args.outDir) / "contact-sheet.png").string();
  const std::string pointsPath = (fs::path(args.outDir) / "landmarks95.png").string();
  // Both inputs are passed for both outputs, so that each path is planned against everything the
  // demo reads.
  const OutputTarget sheetTarget = planOutput(sheetPath, {portraitPath, landmarkPath}, replace);
  const OutputTarget pointsTarget = planOutput(pointsPath, {portraitPath, landmarkPath}, replace);

  RgbaImage portrait = readImage(portraitPath);
  // The engine's camera and photo paths see it opaque, as a camera shows it.
  portrait.setHasAlpha(false);
  const Landmarks points = readLandmarkFile(landmarkPath, args.layout);
  checkLandmarksFit(points, portrait, landmarkPath);
  const RgbaImage lookup = readLookupImage(args.lut);
  const std::unique_ptr<Engine> engine = makeEngine();

  std::vector<Tile> tiles;
  // A separate copy is needed because the tile takes ownership of its image, while the portrait is
  // still the source for the later tiles.
  RgbaImage before(portrait.width(), portrait.height());
  std::copy(portrait.data(), portrait.data() + portrait.byteSize(), before.data());
  tiles.push_back({"before", std::move(before)});
  cameraTiles(*engine, lookup, portrait, points, tiles);
  // Releasing the camera slot dropped the engine's copy of the lookup image.
  checkEngine(engine->setLookupImage(lookup.view()), "loading the lookup image");
  tiles.push_back({"photo: all", photoTile(*engine, portrait, points)});

  saveImage(contactSheet(tiles, points), sheetTarget, ImageFormat::kPng, EncodeOptions{});
  // Uses the portrait itself, which no effect has altered.
  saveImage(drawLandmarkPicture(portrait, points, kPointsWidth), pointsTarget, ImageFormat::kPng,
            EncodeOptions{});
  // The paths go in as arguments, not as the format, so a percent sign in a folder name is printed
  // as it is.
  std::printf("%s\n%s\n", printableLine("contact sheet: " + sheetPath).c_str(),
              printableLine("landmark picture: " + pointsPath).c_str());
}

}  // namespace velmora::tool
