/*
 * Turns the arguments into a filled CommandLine or a text to print, and reports a bad line as a
 * ToolError with ExitCode::kUsage. The work has two stages. The define functions bind each
 * subcommand's options to fields of one Options object and let CLI11 check single values; after
 * the parse, the finish functions check how options combine and sort positional names into inputs
 * and outputs. Options must stay where it is from the first define call until the parse ends,
 * because CLI11 writes through references into it. What depends on the installed face finder waits
 * for checkPhotoReshape and resolvedFlag.
 */
#include "command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "level_options.h"
#include "tool_error.h"
#include "tool_paths.h"

namespace velmora::tool {

namespace {

// These limits feed both the validators and, for quality, jobs and the points width, the help
// text, so a change here keeps the two in step.
constexpr int kMinQuality = 1;
constexpr int kMaxQuality = 100;
constexpr int kMaxJobs = 256;
constexpr int kMaxFrames = 100000;
constexpr int kMaxFrameSide = 8192;
constexpr int kMinPointsWidth = 64;
constexpr int kMaxPointsWidth = 8192;

std::string number(float value) {
  char text[32];
  // %g drops trailing zeros, so a limit of 0.5 reads "0.5" in help and messages, not "0.500000".
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

// A level: a finite number inside its range, or a message that names the range.
CLI::Validator levelIn(LevelRange range) {
  // CLI11 takes an empty string from a validator as acceptance and anything else as the error
  // message. The empty description at the end keeps extra text out of the option's help line.
  return CLI::Validator(
      [range](std::string& text) -> std::string {
        char* end = nullptr;
        const float value = std::strtof(text.c_str(), &end);
        // Three kinds of slip end here: no number at all (end has not moved), text after the
        // number ("0.5x" stops at the x), and a value out of range. The isfinite test is needed
        // for "nan", since both range comparisons are false for it and would let it through.
        if (end == text.c_str() || *end != '\0' || !std::isfinite(value) || value < range.min ||
            value > range.max) {
          return "wants a number from " + number(range.min) + " to " + number(range.max) + ", not '" + text +
                 "'";
        }
        return "";
      },
      "");
}

// A path given empty names nothing: "--out ''" is a typing slip, not the current folder.
const CLI::Validator kNamesSomething(
    [](std::string& text) -> std::string { return text.empty() ? "wants a path, not an empty one" : ""; },
    "");

CLI::Validator wholeIn(int min, int max) {
  return CLI::Validator(
      [min, max](std::string& text) -> std::string {
        char* end = nullptr;
        const long value = std::strtol(text.c_str(), &end, 10);
        // A number too big for long needs no errno check: strtol then returns LONG_MAX or
        // LONG_MIN, which lies outside the ranges used here and is refused like any other value.
        if (end == text.c_str() || *end != '\0' || value < min || value > max) {
          return "wants a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
                 ", not '" + text + "'";
        }
        return "";
      },
      "");
}

// "WxH" with two whole numbers from 1 to kMaxFrameSide; nothing else (no sign, no space, no overflow).
bool frameSize(const std::string& text, int& width, int& height) {
  // Splits at the first x: "1280x720" gives "1280" and "720". A second x, as in "12x34x56", ends
  // up in the height part and fails the digits test there.
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  const auto side = [](const std::string& digits, int& value) {
    // At most five digits reach stoi, so the largest value is 99999, which fits an int and cannot
    // make it throw. The price is that "000640" is refused for its length. The digits test also
    // rules out signs and spaces, which stoi would accept.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
    value = std::stoi(digits);
    return value >= 1 && value <= kMaxFrameSide;
  };
  // The width may already be written when the height turns out bad, so the caller must not use
  // either value after false.
  return side(text.substr(0, x), width) && side(text.substr(x + 1), height);
}

std::string levelHelp(const std::string& what, float fallback, LevelRange range) {
  return what + ", " + number(range.min) + " to " + number(range.max) + " (default " + number(fallback) + ")";
}

CLI::Option* addLevel(CLI::App* app, const std::string& name, float& level, const std::string& what,
                      float fallback, LevelRange range) {
  // The default is stored before the option is added, and CLI11 leaves the variable alone when the
  // option is absent. The same fallback goes into the help text, so the two agree. The reference
  // is kept until the parse, so the level must outlive it.
  level = fallback;
  return app->add_option(name, level, levelHelp(what, fallback, range))
      ->type_name("L")
      ->check(levelIn(range));
}

CLI::Option* addLayout(CLI::App* app, int& layout) {
  // Whether the option was given is told later by comparing with kLayoutByLineCount, so that
  // constant must stay different from 68 and 95.
  return app
      ->add_option("--layout", layout, "layout of the landmark file: 95 or 68 (default: by its line count)")
      ->type_name("95|68")
      ->check(CLI::IsMember({68, 95}).description(""));
}

CLI::Option* addFlag(CLI::App* app, int& flag) {
  // The default depends on whether landmarks turn up, which is not known while parsing, so none is
  // stored here: resolvedFlag picks it later from kFlagByLandmarks.
  return app
      ->add_option("--flag", flag,
                   "0 copy, 1 smooth + whiten, 2 reshape only, 3 both (default 3 with landmarks or the "
                   "landmark finder, "
                   "1 without; 2 and 3 need landmarks)")
      ->type_name("N")
      ->check(wholeIn(0, 3));
}

void addOutputPolicy(CLI::App* app, OutputPolicy& policy, bool inPlace) {
  app->add_flag("--overwrite", policy.overwrite, "replace an output file that exists (never a folder)");
  // Registered just for photo and convert, whose output can take the input's place; elsewhere
  // --in-place is an unknown option and fails the parse.
  if (inPlace) app->add_flag("--in-place", policy.inPlace, "let the output replace the input");
}

CLI::Option* addLut(CLI::App* app, std::string& lut) {
  return app->add_option("--lut", lut, "512x512 lookup image (default: the bundled assets/lut/whitening.png)")
      ->type_name("FILE");
}

// What every draw shares: smoothing, whitening, blur distances, the skin model, the lookup image.
void addBeauty(CLI::App* app, BeautyLevels& beauty, std::string& skin, std::string& lut) {
  addLevel(app, "--soft", beauty.soften, "skin smoothing", kDefaultSoften, kBeautyRange);
  addLevel(app, "--white", beauty.whiten, "whitening", kDefaultWhiten, kBeautyRange);
  addLevel(app, "--ratio", beauty.blurRatio, "detail the smoothing keeps: 0 smooths most, 1 least",
           kDefaultBlurRatio, kBlurRatioRange);
  // The name stays text here; finishPhoto and finishFrames turn it into a SkinModel once the parse
  // is done.
  app->add_option(
         "--skin", skin,
         "what counts as skin: face-aware (the face's colour, its eyes, brows, lips, teeth and nostrils "
         "kept sharp, distances from the face's size), adaptive (the face's colour) or "
         "classic (a fixed skin colour) (default face-aware)")
      ->type_name("face-aware|adaptive|classic")
      ->check(CLI::IsMember({"face-aware", "adaptive", "classic"}).description(""));
  addLut(app, lut);
}

CLI::Option* addQuality(CLI::App* app, int& quality) {
  return app
      ->add_option("--quality", quality,
                   "JPEG, WebP and HEIC quality, " + std::to_string(kMinQuality) + " to " +
                       std::to_string(kMaxQuality) + " (default " + std::to_string(kDefaultQuality) + ")")
      ->type_name("Q")
      ->check(wholeIn(kMinQuality, kMaxQuality));
}

// The options of one parse, bound to the result they fill.
struct Options {
  // The result under construction: the define functions bind options straight to its fields, and
  // parseCommandLine copies it out at the end.
  CommandLine line;
  // Positional names wait in these lists because their meaning depends on other options or on
  // their count; they are given their roles after the parse.
  std::vector<std::string> photoFiles;
  std::vector<std::string> convertFiles;
  std::vector<std::string> pointsFiles;
  std::string skin = "face-aware";
  // Kept as text until finishFrames splits it with frameSize; empty means --size was not given.
  std::string frameSize;
  // The subcommands belong to the CLI::App in parseCommandLine and live as long as it does. The
  // finish functions ask them, through count(), which options were typed.
  CLI::App* photo = nullptr;
  CLI::App* frames = nullptr;
  CLI::App* landmarks = nullptr;
  CLI::App* faces = nullptr;
  CLI::App* points = nullptr;
  CLI::App* demo = nullptr;
  CLI::App* convert = nullptr;
  CLI::App* version = nullptr;
};

constexpr char kFileHelp[] =
    "Pictures: JPEG, PNG, WebP, TIFF, HEIC, GIF, ... in; .jpg, .png, .webp, .tif or .heic out (by the name), "
    "upright and in sRGB, with their metadata and transparency. An output never replaces the input without "
    "--in-place, nor another file without --overwrite.";

void definePhoto(CLI::App& app, Options& o) {
  PhotoArgs& a = o.line.photo;
  CLI::App* c = o.photo = app.add_subcommand("photo", "beautify photos");
  c->footer(std::string("Forms: photo IN OUT, photo IN... --out DIR, photo IN... --in-place.\n") +
            "Every face the face finder accepts is reshaped ('velmora faces IN' shows which); a "
            "photo without a face is smoothed and whitened, or is exit 4 when --face, --eye or --flag 2 or 3 "
            "asked for a reshape. A batch skips what it may not replace and ends with the exit code of its "
            "first failed photo, 0 when none failed.\n" +
            kFileHelp);
  // Takes any number of names from one up. Whether the last one is an output cannot be told here,
  // so finishPhoto decides it.
  c->add_option("files", o.photoFiles, "IN OUT, or the inputs (pictures or folders of pictures)")
      ->type_name("FILE")
      ->required();
  c->add_option("--out", a.outDir, "write the outputs into this folder, under the inputs' names")
      ->type_name("DIR")
      ->check(kNamesSomething);
  c->add_flag("--recursive", a.recursive,
              "look in the folders' sub-folders too; the outputs mirror the folders under --out");
  c->add_option("--landmarks", a.landmarks,
                "the faces' landmarks instead of the finder's: one \"x y\" line per point, in pixels of the "
                "upright IN (95 per face for several faces)")
      ->type_name("FILE");
  addLayout(c, a.layout);
  addFlag(c, a.flag);
  addBeauty(c, a.beauty, o.skin, a.lut);
  addLevel(c, "--face", a.reshape.face, "face slimming (negative: wider)", kDefaultFace, kReshapeRange);
  addLevel(c, "--eye", a.reshape.eye, "eye enlarging (negative: smaller)", kDefaultEye, kReshapeRange);
  c->add_flag("--mirror", a.mirror, "mirror the picture left to right");
  addQuality(c, a.quality);
  addOutputPolicy(c, a.policy, true);
  // Set before the option is added, since the help text below prints this value as the default.
  a.jobs = defaultJobs();
  c->add_option("--jobs", a.jobs,
                "photos worked on at once, 1 to " + std::to_string(kMaxJobs) +
                    " (default: the machine's cores, " + std::to_string(a.jobs) + ")")
      ->type_name("N")
      ->check(wholeIn(1, kMaxJobs));
}

void defineFrames(CLI::App& app, Options& o) {
  FramesArgs& a = o.line.frames;
  CLI::App* c = o.frames = app.add_subcommand("frames", "draw camera frames through an engine slot, timed");
  c->footer(
      "Forms: frames IN... --out DIR, frames IMAGE --synthetic N [--size WxH] --out DIR.\n"
      "drawFrame by default; any of --slim --small --nose --forehead --bulge --model --face-file chooses "
      "drawFrameV2 (which always smooths and whitens), --overstate chooses drawOverstateFrame.\n"
      "The landmark filter is off unless --smoothing or --responsiveness is given; it takes the frames as a "
      "camera's at 30 frames per second.");
  c->add_option("inputs", a.inputs, "images, or one folder of images")->type_name("FILE")->required();
  c->add_option("--out", a.outDir, "output folder (made if missing)")
      ->type_name("DIR")
      ->required()
      ->check(kNamesSomething);
  // Zero stands for no synthetic frames: finishFrames tests for it, and the range starts at 1 so
  // that it cannot be typed.
  c->add_option("--synthetic", a.synthetic, "N frames made from one picture, moved as a camera sees it")
      ->type_name("N")
      ->check(wholeIn(1, kMaxFrames));
  c->add_option("--size", o.frameSize, "size of the synthetic frames (default: the picture's)")
      ->type_name("WxH");
  c->add_option("--landmarks", a.landmarks,
                "a landmark file for every frame, or a folder with NAME.txt for each frame NAME.png")
      ->type_name("PATH");
  addLayout(c, a.layout);
  c->add_option("--write-every", a.writeEvery, "write every K-th frame only; 0 writes none (default 1)")
      ->type_name("K")
      ->check(wholeIn(0, kMaxFrames));
  addFlag(c, a.flag);
  addBeauty(c, a.beauty, o.skin, a.lut);
  addLevel(c, "--face", a.reshape.face, "drawFrame: face slimming", kDefaultFace, kReshapeRange);
  addLevel(c, "--eye", a.reshape.eye, "drawFrame: eye enlarging", kDefaultEye, kReshapeRange);
  // Zero is the default of each region level, but typing "--slim 0" still chooses drawFrameV2,
  // because finishFrames looks at whether the option was given and not at its value.
  addLevel(c, "--slim", a.regions.outline, "drawFrameV2: outline width", 0, kReshapeRange);
  addLevel(c, "--small", a.regions.faceSize, "drawFrameV2: face size", 0, kReshapeRange);
  addLevel(c, "--nose", a.regions.nose, "drawFrameV2: the nose", 0, kReshapeRange);
  addLevel(c, "--forehead", a.regions.forehead, "drawFrameV2: the forehead", 0, kReshapeRange);
  addLevel(c, "--bulge", a.regions.eyeBulge, "drawFrameV2: eye bulge", 0, kReshapeRange);
  c->add_option("--model", a.model, "drawFrameV2: shape model point file (e.g. assets/overstate/model.txt)")
      ->type_name("FILE");
  c->add_option("--face-file", a.faceFile,
                "drawFrameV2: face point file; with a model, the face takes its shape")
      ->type_name("FILE");
  addLevel(c, "--overstate", a.caricature, "drawOverstateFrame: caricature strength", 0, kReshapeRange);
  // The defaults are read from a fresh LandmarkFilterSettings, so the help text follows that
  // struct if its values change.
  addLevel(c, "--smoothing", a.filterSettings.smoothing,
           "landmark filter: how still the points are held while the face is still",
           LandmarkFilterSettings{}.smoothing, kFilterRange);
  addLevel(c, "--responsiveness", a.filterSettings.responsiveness,
           "landmark filter: how quickly the points follow a moving face",
           LandmarkFilterSettings{}.responsiveness, kFilterRange);
  addOutputPolicy(c, a.policy, false);
}

void defineLandmarks(CLI::App& app, Options& o) {
  LandmarksArgs& a = o.line.landmarks;
  CLI::App* c = o.landmarks = app.add_subcommand("landmarks", "find the face landmarks of a photo");
  c->footer(
      "Prints one \"x y\" line per point in pixels of IN: what 'velmora photo --landmarks' reads. Without "
      "--all, the largest accepted face's points; with --all, every accepted face's, left to right, each "
      "after a line \"# face N: x y width height\" (the face's box).");
  // Not marked as required, because --from can stand in for it; finishLandmarks sees to it that
  // exactly one of the two is given.
  c->add_option("image", a.image, "the photo")->type_name("IN");
  c->add_option("--from", a.from, "convert a 68-point file to the 95-point layout instead")
      ->type_name("FILE68");
  c->add_option("--layout", a.layout, "output layout: 95 or 68 (default 95)")
      ->type_name("95|68")
      ->check(CLI::IsMember({68, 95}).description(""));
  c->add_flag("--all", a.all, "every accepted face, not only the largest");
  c->add_option("--out", a.out, "write the points to FILE instead of standard output")
      ->type_name("FILE")
      ->check(kNamesSomething);
  addOutputPolicy(c, a.policy, false);
}

void defineFaces(CLI::App& app, Options& o) {
  FacesArgs& a = o.line.faces;
  CLI::App* c = o.faces = app.add_subcommand("faces", "list every face the finder finds in a photo");
  c->footer(
      "One line per face, left to right: its box (x y width height, pixels of the upright IN), the "
      "finder's score (above 0 is a face), its tilt in degrees, and whether it is reshaped or why not. "
      "--show draws them: accepted faces green with their 68 points, refused ones red. Exit 4 when no "
      "face is accepted.");
  c->add_option("image", a.image, "the photo")->type_name("IN")->required();
  c->add_option("--show", a.show, "write a picture of IN with the faces drawn (.png, .jpg, ...)")
      ->type_name("OUT")
      ->check(kNamesSomething);
  addOutputPolicy(c, a.policy, false);
}

void definePoints(CLI::App& app, Options& o) {
  PointsArgs& a = o.line.points;
  CLI::App* c = o.points = app.add_subcommand("points", "picture of the 95 landmarks, numbered");
  // Exactly two names, or the parse fails; parseCommandLine relies on this when it reads elements
  // 0 and 1 without a size check.
  c->add_option("files", o.pointsFiles, "IN OUT")->type_name("FILE")->required()->expected(2);
  c->add_option("--landmarks", a.landmarks, "face landmarks of IN")->type_name("FILE")->required();
  addLayout(c, a.layout);
  c->add_option("--width", a.width,
                "width of the picture, " + std::to_string(kMinPointsWidth) + " to " +
                    std::to_string(kMaxPointsWidth) + " (default " + std::to_string(a.width) + ")")
      ->type_name("PIXELS")
      ->check(wholeIn(kMinPointsWidth, kMaxPointsWidth));
  addOutputPolicy(c, a.policy, false);
}

void defineDemo(CLI::App& app, Options& o) {
  DemoArgs& a = o.line.demo;
  CLI::App* c = o.demo = app.add_subcommand("demo", "contact sheet of every effect on the bundled portrait");
  c->footer("Writes DIR/contact-sheet.png and DIR/landmarks95.png, replacing those of an earlier run.");
  c->add_option("--out", a.outDir, "output folder (default out)")->type_name("DIR")->check(kNamesSomething);
  CLI::Option* portrait = c->add_option("--portrait", a.portrait, "another portrait")->type_name("IMAGE");
  CLI::Option* landmarks = c->add_option("--landmarks", a.landmarks, "its landmarks")->type_name("FILE");
  // The dependency is declared in both directions, so either option alone is a parse error:
  // another portrait cannot be paired with the bundled one's landmarks, nor the reverse.
  portrait->needs(landmarks);
  landmarks->needs(portrait);
  addLayout(c, a.layout);
  addLut(c, a.lut);
}

void defineConvert(CLI::App& app, Options& o) {
  ConvertArgs& a = o.line.convert;
  CLI::App* c = o.convert =
      app.add_subcommand("convert", "read a picture and write it again, nothing done to it");
  c->footer(std::string("Forms: convert IN OUT, convert IN --in-place.\n") + kFileHelp);
  // One or two names pass the parse; finishConvert then refuses a single name without --in-place.
  // It reads element 0 unchecked, which the lower bound of 1 allows.
  c->add_option("files", o.convertFiles, "IN OUT, or IN with --in-place")
      ->type_name("FILE")
      ->required()
      ->expected(1, 2);
  addQuality(c, a.quality);
  addOutputPolicy(c, a.policy, true);
}

ToolError usage(const std::string& message) { return ToolError(ExitCode::kUsage, message); }

SkinModel skinModelNamed(const std::string& name) {
  // The option's IsMember check has already limited the name to three values, so the last branch
  // stands for "face-aware". A model added to that check needs a branch here too, or it would
  // silently become kFaceAware.
  if (name == "adaptive") return SkinModel::kAdaptive;
  return name == "classic" ? SkinModel::kClassic : SkinModel::kFaceAware;
}

void finishPhoto(Options& o) {
  PhotoArgs& a = o.line.photo;
  a.beauty.skinModel = skinModelNamed(o.skin);
  // Asks whether the options were typed, not what they hold: the levels have defaults, so their
  // values cannot show that a reshape was requested. checkPhotoReshape uses this later.
  a.reshapeGiven = o.photo->count("--face") > 0 || o.photo->count("--eye") > 0;
  const std::vector<std::string>& files = o.photoFiles;
  if (!a.outDir.empty() && a.policy.inPlace) {
    throw usage("--in-place writes over the inputs and --out DIR into DIR: give one of them");
  }
  // This test must come before the count of two: "photo a.jpg b.jpg --out d" has two inputs, while
  // "photo a.jpg b.jpg" reads the first and writes the second. In the first form a.output is not
  // set.
  if (!a.outDir.empty() || a.policy.inPlace) {
    a.inputs = files;
  } else if (files.size() == 2) {
    a.inputs = {files[0]};
    a.output = files[1];
  } else {
    throw usage("photo takes IN OUT, IN... --out DIR or IN... --in-place");
  }
  // In the plain IN OUT form there is one named output, so nowhere to put what a folder search
  // finds.
  if (a.recursive && a.outDir.empty() && !a.policy.inPlace) {
    throw usage("--recursive looks into folders, which take --out DIR or --in-place");
  }
  if (a.layout != kLayoutByLineCount && a.landmarks.empty())
    throw usage("--layout describes --landmarks FILE");
  // Counts the inputs sorted out above, so IN OUT counts as one and passes.
  if (!a.landmarks.empty() && a.inputs.size() != 1) {
    throw usage("--landmarks FILE belongs to one photo; for several, leave the landmarks to the finder");
  }
  // A default level never triggers this, since reshapeGiven needs a typed option. An unset --flag
  // passes as well, and resolvedFlag settles it later.
  if (a.reshapeGiven && (a.flag == 0 || a.flag == 1)) {
    throw usage("--face and --eye reshape the face, which --flag " + std::to_string(a.flag) +
                " does not: use --flag 2 or 3");
  }
}

void finishFrames(Options& o) {
  FramesArgs& a = o.line.frames;
  CLI::App* c = o.frames;
  a.beauty.skinModel = skinModelNamed(o.skin);
  bool region = false;
  for (const char* name :
       {"--slim", "--small", "--nose", "--forehead", "--bulge", "--model", "--face-file"}) {
    // One option of this group is enough to choose drawFrameV2, whatever its value.
    region = region || c->count(name) > 0;
  }
  const bool caricature = c->count("--overstate") > 0;
  const bool faceEye = c->count("--face") > 0 || c->count("--eye") > 0;
  if (region && caricature) {
    throw usage("--overstate (drawOverstateFrame) cannot be mixed with the drawFrameV2 options");
  }
  // --flag is refused along with the two levels because drawFrameV2 always smooths and whitens,
  // which leaves it nothing to choose.
  if (region && (faceEye || c->count("--flag") > 0)) {
    throw usage(
        "--face, --eye and --flag belong to drawFrame; drawFrameV2 reshapes with --slim, --small, --nose, "
        "--forehead and --bulge");
  }
  if (caricature && faceEye) throw usage("--face and --eye belong to drawFrame, not to --overstate");
  // The filter is switched on by either option being typed; the other one then keeps its default
  // from LandmarkFilterSettings.
  a.filter = c->count("--smoothing") > 0 || c->count("--responsiveness") > 0;
  if (a.filter && a.landmarks.empty()) {
    throw usage("--smoothing and --responsiveness filter the landmarks of --landmarks PATH");
  }
  // The order of the two tests does not matter, because a mix of region and caricature options was
  // thrown out above. With neither, drawFrame is used.
  a.call = region ? FrameCall::kRegionFrame : caricature ? FrameCall::kCaricatureFrame : FrameCall::kFrame;
  // Every reshape acts on landmarks; without them it would silently do nothing.
  const bool reshapes = faceEye || region || caricature || a.flag >= 2;
  // The frames command gets its points from --landmarks, so unlike photo it can be refused here
  // without asking about a face finder.
  if (reshapes && a.landmarks.empty()) throw usage("reshaping frames needs --landmarks PATH");
  if (!o.frameSize.empty()) {
    // Tested before the text is parsed, so a --size without --synthetic gets this message even
    // when its value is malformed.
    if (a.synthetic == 0) throw usage("--size goes with --synthetic");
    if (!frameSize(o.frameSize, a.width, a.height)) {
      throw usage("--size wants WIDTHxHEIGHT (1 to " + std::to_string(kMaxFrameSide) + " each), not '" +
                  o.frameSize + "'");
    }
  }
  if (a.synthetic > 0 && a.inputs.size() != 1) throw usage("--synthetic takes exactly one picture");
}

void finishLandmarks(Options& o) {
  const LandmarksArgs& a = o.line.landmarks;
  // Together with the next line this leaves exactly one source: both given fails here, neither
  // given fails there.
  if (!a.from.empty() && !a.image.empty()) throw usage("--from takes the place of the image");
  if (a.from.empty() && a.image.empty()) throw usage("landmarks takes one image");
  // Standard output has no file to replace, so the switch would have no effect without --out.
  if (a.policy.overwrite && a.out.empty()) throw usage("--overwrite goes with --out FILE");
  if (a.all && !a.from.empty()) throw usage("--all finds faces in an image; --from converts one face");
}

void finishConvert(Options& o) {
  ConvertArgs& a = o.line.convert;
  a.input = o.convertFiles[0];
  // A second name decides the output even when --in-place is given too; the switch then stays set
  // in the policy.
  if (o.convertFiles.size() == 2) {
    a.output = o.convertFiles[1];
  } else if (a.policy.inPlace) {
    // The same path serves as input and output here, and policy.inPlace travels along as the
    // permission to replace it.
    a.output = a.input;
  } else {
    throw usage("convert takes IN OUT, or IN --in-place");
  }
}

}  // namespace

// Returns either a text to print, for help and version, or a command line to run. Problems with
// the arguments leave as kUsage errors that name the help page to read.
ParseResult parseCommandLine(const std::vector<std::string>& args) {
  const std::string commands =
      "photo, frames, landmarks, faces, points, demo, convert or version (see velmora --help)";
  if (args.empty()) throw usage("which command? " + commands);
  CLI::App app("Velmora's face beautification on photos and camera frames.", "velmora");
  // Exactly one subcommand per run; the front() taken after the parse depends on this.
  app.require_subcommand(1, 1);
  app.get_formatter()->column_width(34);
  // Declared after app and filled by reference, so it must not be copied or moved between the
  // define calls and the parse.
  Options o;
  definePhoto(app, o);
  defineFrames(app, o);
  defineLandmarks(app, o);
  defineFaces(app, o);
  definePoints(app, o);
  defineDemo(app, o);
  defineConvert(app, o);
  o.version = app.add_subcommand("version", "the command's version and the engine's (as --version)");
  app.set_version_flag("--version", versionLine(), "the command's version and the engine's");
  const std::vector<const CLI::App*> known = {o.photo,  o.frames, o.landmarks, o.faces,
                                              o.points, o.demo,   o.convert,   o.version};
  // Runs before CLI11 so that a mistyped command is answered with the list of commands. A first
  // argument starting with "-", such as --help, is left to the parser.
  if (args[0].compare(0, 1, "-") != 0 &&
      std::none_of(known.begin(), known.end(), [&](const CLI::App* c) { return c->get_name() == args[0]; })) {
    throw usage("unknown command '" + args[0] + "': " + commands);
  }

  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    // The version and help requests arrive as exceptions derived from ParseError, so their
    // handlers must stay ahead of the general one, or "--help" would be reported as a usage error.
    app.parse(reversed);
  } catch (const CLI::CallForVersion&) {
    return ParseResult{versionLine() + "\n", {}};
  } catch (const CLI::CallForHelp&) {
    // For "velmora photo --help" CLI11 gives the help of the subcommand already chosen, not that
    // of the whole program.
    std::string help = app.help();
    // A footer ends without one.
    if (help.empty() || help.back() != '\n') help += '\n';
    return ParseResult{help, {}};
  } catch (const CLI::ParseError& e) {
    std::string where = "velmora";
    // Names the subcommands recognised before the failure, so a bad value after photo points to
    // "velmora photo --help" and a failure before a command was recognised to "velmora --help".
    for (const CLI::App* sub : app.get_subcommands()) where += " " + sub->get_name();
    throw usage(std::string(e.what()) + " (see " + where + " --help)");
  }

  ParseResult result;
  CommandLine& line = o.line;
  const CLI::App* chosen = app.get_subcommands().front();
  // The finish functions throw bare messages; the handler below adds the help hint in one place. A
  // new check inside this block therefore should not write its own hint.
  try {
    if (o.photo->parsed()) {
      line.command = Command::kPhoto;
      finishPhoto(o);
    } else if (o.frames->parsed()) {
      line.command = Command::kFrames;
      finishFrames(o);
    } else if (o.landmarks->parsed()) {
      line.command = Command::kLandmarks;
      finishLandmarks(o);
    } else if (o.faces->parsed()) {
      line.command = Command::kFaces;
      // Same rule as for landmarks: without a picture to write there is nothing to overwrite.
      if (line.faces.policy.overwrite && line.faces.show.empty())
        throw usage("--overwrite goes with --show OUT");
    } else if (o.points->parsed()) {
      line.command = Command::kPoints;
      line.points.input = o.pointsFiles[0];
      line.points.output = o.pointsFiles[1];
    } else if (o.demo->parsed()) {
      line.command = Command::kDemo;
    } else if (o.convert->parsed()) {
      line.command = Command::kConvert;
      finishConvert(o);
    } else {
      // Reached by the version subcommand alone, the one not tested above. A new subcommand needs
      // its own branch before this, or it would run as version.
      line.command = Command::kVersion;
    }
  } catch (const ToolError& e) {
    throw usage(std::string(e.what()) + " (see velmora " + chosen->get_name() + " --help)");
  }
  // Copied out because o ends with this function; the App pointers in it stay behind, and just the
  // plain arguments go on.
  result.commandLine = line;
  return result;
}

void checkPhotoReshape(const PhotoArgs& args, bool finderAvailable) {
  // Kept apart from parseCommandLine because the answer depends on what is installed. Either
  // source of landmarks, a file or the finder, settles the matter.
  if (!args.landmarks.empty() || finderAvailable) return;
  const std::string why = " (the face finder's model is not installed to find them; ./run deps installs it)";
  // An unset flag without typed --face or --eye gets past both tests, so the photo can still be
  // smoothed and whitened with no landmarks at all.
  if (args.flag >= 2) {
    throw usage("--flag " + std::to_string(args.flag) + " reshapes the face and needs --landmarks FILE" +
                why);
  }
  if (args.reshapeGiven) throw usage("--face and --eye reshape the face and need --landmarks FILE" + why);
}

int resolvedFlag(int flag, bool haveLandmarks) {
  // A typed flag wins unchanged. Otherwise the choice is 3 with landmarks and 1 without, so the
  // default never asks for a reshape that has no points to work on.
  if (flag != kFlagByLandmarks) return flag;
  return haveLandmarks ? 3 : 1;
}

int defaultJobs() {
  const unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the count is unknown, which becomes one job. Large
  // machines are capped at what --jobs accepts: 300 cores give 256. The explicit unsigned is
  // needed because std::min wants both arguments of one type.
  return cores == 0 ? 1 : static_cast<int>(std::min<unsigned>(cores, kMaxJobs));
}

}  // namespace velmora::tool
