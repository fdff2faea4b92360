#pragma once

// The velmora command's arguments: the subcommands and their options, parsed with CLI11 and
// checked before any file is read.

#include <optional>
#include <string>
#include <vector>

#include "safe_output.h"
#include "velmora/landmarks.h"
#include "velmora/levels.h"

namespace velmora::tool {

// What a landmark file holds: 0 decides by its line count.
inline constexpr int kLayoutByLineCount = 0;
// A --flag that was not given: 3 with landmarks, 1 without.
inline constexpr int kFlagByLandmarks = -1;
inline constexpr int kDefaultQuality = 92;

enum class Command { kPhoto, kFrames, kLandmarks, kFaces, kPoints, kDemo, kConvert, kVersion };

// velmora photo IN OUT | IN... --out DIR | IN... --in-place
struct PhotoArgs {
  std::vector<std::string> inputs;
  // The output of the IN OUT form; empty for --out DIR (outDir) and --in-place (each input).
  std::string output;
  std::string outDir;
  // Folders' sub-folders are searched too; outputs mirror the tree under outDir.
  bool recursive = false;
  std::string landmarks;
  int layout = kLayoutByLineCount;
  int flag = kFlagByLandmarks;
  BeautyLevels beauty;
  FaceEyeLevels reshape;
  // Whether --face or --eye was given: they then must be able to act.
  bool reshapeGiven = false;
  bool mirror = false;
  std::string lut;
  int quality = kDefaultQuality;
  OutputPolicy policy;
  int jobs = 1;
};

// Which camera call frames draws through.
enum class FrameCall { kFrame, kRegionFrame, kCaricatureFrame };

// velmora frames IN... --out DIR | IMAGE --synthetic N --out DIR
struct FramesArgs {
  std::vector<std::string> inputs;
  std::string outDir;
  // 0: the inputs are the frames.
  int synthetic = 0;
  // Size of synthetic frames; 0 x 0: the picture's size.
  int width = 0;
  int height = 0;
  std::string landmarks;
  int layout = kLayoutByLineCount;
  int writeEvery = 1;
  int flag = kFlagByLandmarks;
  FrameCall call = FrameCall::kFrame;
  BeautyLevels beauty;
  FaceEyeLevels reshape;
  RegionLevels regions;
  float caricature = 0.0f;
  std::string model;
  std::string faceFile;
  std::string lut;
  // The landmark filter, on when --smoothing or --responsiveness is given.
  bool filter = false;
  LandmarkFilterSettings filterSettings;
  OutputPolicy policy;
};

// velmora landmarks IN | --from FILE68
struct LandmarksArgs {
  std::string image;
  std::string from;
  int layout = 95;
  // Every accepted face rather than the largest.
  bool all = false;
  // Empty: standard output.
  std::string out;
  OutputPolicy policy;
};

// velmora faces IN [--show OUT.png]
struct FacesArgs {
  std::string image;
  // A picture of IN with every face drawn; empty: none.
  std::string show;
  OutputPolicy policy;
};

// velmora points IN OUT --landmarks FILE
struct PointsArgs {
  std::string input;
  std::string output;
  std::string landmarks;
  int layout = kLayoutByLineCount;
  int width = 1400;
  OutputPolicy policy;
};

// velmora demo
struct DemoArgs {
  std::string outDir = "out";
  // Both empty: the bundled portrait and its landmarks.
  std::string portrait;
  std::string landmarks;
  int layout = kLayoutByLineCount;
  std::string lut;
};

// velmora convert IN OUT | IN --in-place: a picture read and written through the tool's own
// input and output, with nothing done to it.
struct ConvertArgs {
  std::string input;
  std::string output;
  int quality = kDefaultQuality;
  OutputPolicy policy;
};

struct CommandLine {
  Command command = Command::kConvert;
  PhotoArgs photo;
  FramesArgs frames;
  LandmarksArgs landmarks;
  FacesArgs faces;
  PointsArgs points;
  DemoArgs demo;
  ConvertArgs convert;
};

struct ParseResult {
  // Set when --help or --version was asked for: the text to print, and nothing to run.
  std::optional<std::string> help;
  CommandLine commandLine;
};

// Parses the arguments after the program name. Every check that needs neither a file nor the
// engine is made here. Throws ToolError (ExitCode::kUsage) with one line for wrong arguments:
// an unknown option, a level outside its range, options that contradict each other.
ParseResult parseCommandLine(const std::vector<std::string>& args);

// The checks of photo that depend on whether the face finder can run (its model is there):
// --face, --eye and --flag 2 or 3 reshape the face and need landmarks, from --landmarks or from
// the finder.
// Throws ToolError (ExitCode::kUsage).
void checkPhotoReshape(const PhotoArgs& args, bool finderAvailable);

// The flag photo and frames run with: the --flag given, or 3 (smooth, whiten, reshape) when
// landmarks are there and 1 (smooth and whiten) when not.
int resolvedFlag(int flag, bool haveLandmarks);

// The default of --jobs: the machine's cores.
int defaultJobs();

}  // namespace velmora::tool
