#include "photo_command.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>

#include "engine_setup.h"
#include "face_finder.h"
#include "image_input.h"
#include "image_output.h"
#include "landmark_file.h"
#include "memory_gate.h"
#include "message_text.h"
#include "photo_steps.h"
#include "progress.h"
#include "step_times.h"
#include "tool_error.h"

namespace velmora::tool {

namespace {

namespace fs = std::filesystem;

// What every photo of one command shares.
struct PhotoJob {
  const PhotoArgs& args;
  Engine& engine;
  FaceFinding& finder;
  // A batch's photos reserve their memory here.
  MemoryGate* memory = nullptr;
  // The flag the photos run with when their faces are found.
  int flag = kFrameBeauty;
  // Whether --face, --eye or a reshaping --flag asked for the reshape: then a photo without a face
  // is a failure, not a photo smoothed only.
  bool reshapeAsked = false;
};

std::string plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// One photo from its input to its output, which planOutput has allowed; `stages`, when given,
// shows what is being done. Returns what was done, for the line that reports it.
std::string beautifyOne(const PhotoJob& job, const std::string& input, const OutputTarget& target,
                        ImageFormat format, Progress* stages) {
  const PhotoArgs& args = job.args;
  auto stage = [stages](const std::string& what) {
    if (stages != nullptr) stages->stage(what);
  };
  StepTimes times;
  stage("reading " + input);
  RgbaImage image = readImage(input);
  times.ended("read");

  PhotoRecipe recipe;
  recipe.flags = job.flag;
  recipe.mirror = args.mirror;
  recipe.beauty = args.beauty;
  recipe.reshape = args.reshape;
  std::string found;
  if (!args.landmarks.empty()) {
    recipe.faces = readLandmarkFaces(args.landmarks, args.layout);
    for (const Landmarks& face : recipe.faces) checkLandmarksFit(face, image, args.landmarks);
  } else if ((job.flag & kFrameReshape) != 0 ||
             ((job.flag & kFrameBeauty) != 0 && args.beauty.skinModel != SkinModel::kClassic &&
              job.finder.available())) {
    // The skin models other than the classic one smooth by the faces too.
    stage("finding faces in " + input);
    const std::vector<FoundFace> faces = job.finder.find(image);
    for (const FoundFace* face : acceptedFaces(faces)) recipe.faces.push_back(face->landmarks);
    // One photo: the model's memory is free again before the engine's is taken.
    if (!job.args.output.empty()) job.finder.release();
    if (recipe.faces.empty()) {
      if (job.reshapeAsked && (job.flag & kFrameReshape) != 0) {
        throw ToolError(ExitCode::kNoFace, "no face found in " + input + refusedFaces(faces));
      }
      recipe.flags &= kFrameBeauty;
    }
    found = describeFaces(faces);
    times.ended("faces");
  }

  stage("beautifying " + input + " (" + std::to_string(image.width()) + " x " +
        std::to_string(image.height()) + ")");
  beautifyPicture(job.engine, image, recipe);
  times.ended("engine");
  stage("writing " + target.name());
  saveImage(image, target, format, EncodeOptions{args.quality});
  times.ended("write");

  std::string done;
  if (recipe.flags == kFrameCopy) done = "copied";
  if ((recipe.flags & kFrameBeauty) != 0) done = "smoothed and whitened";
  if ((recipe.flags & kFrameReshape) != 0) {
    done += (done.empty() ? "" : ", ") + plural(recipe.faces.size(), "face", "faces") + " reshaped";
  }
  if (args.mirror) done += ", mirrored";
  if (!found.empty()) done = found + "; " + done;
  const int orientation = image.metadata().storedOrientation;
  if (!args.landmarks.empty() && orientation != 1) {
    done +=
        "; the landmarks were taken in pixels of the upright picture (it is stored with EXIF orientation " +
        std::to_string(orientation) + ")";
  }
  if (args.landmarks.empty() && (job.flag & kFrameReshape) == 0 && args.flag == kFlagByLandmarks) {
    done += "; no face reshaped: " + job.finder.whyMissing();
  }
  if (times.on()) done += "; " + times.line();
  return std::to_string(image.width()) + " x " + std::to_string(image.height()) + ", " + done;
}

int runOne(const PhotoJob& job) {
  const PhotoArgs& args = job.args;
  const std::string& input = args.inputs.front();
  const ImageFormat format = outputFormat(args.output);
  const OutputTarget target = planOutput(args.output, args.inputs, args.policy);
  Progress stages(0, "");
  const std::string done = beautifyOne(job, input, target, format, &stages);
  stages.finish();
  std::printf("%s\n", printableLine("wrote " + args.output + " (" + done + ")").c_str());
  return 0;
}

// --- batches -------------------------------------------------------------------------------

struct BatchItem {
  std::string input;
  // Where the output goes under --out: the input's name, or its path inside the folder it was
  // found in (--recursive).
  std::string relative;
  std::string output;
  // Set when the photo is not worked on.
  std::string skipped;
};

enum class Outcome { kDone, kSkipped, kFailed };

struct BatchResult {
  Outcome outcome = Outcome::kDone;
  ExitCode code = ExitCode::kDone;
};

bool isHidden(const fs::path& path) {
  const std::string name = path.filename().string();
  return !name.empty() && name[0] == '.';
}

// The pictures of a folder in name order (with `recursive`, of its sub-folders too, hidden ones
// left out), each with its path inside the folder. Files that are no pictures are passed over
// without a word: a folder of photos holds notes, thumbnails' databases and the like.
std::vector<BatchItem> folderPictures(const std::string& folder, bool recursive, bool& subFolders) {
  std::vector<BatchItem> items;
  std::error_code error;
  const auto take = [&](const fs::directory_entry& entry) {
    if (!entry.is_regular_file(error) || !isPictureFile(entry.path().string())) return;
    items.push_back({entry.path().string(), entry.path().lexically_relative(folder).string(), "", ""});
  };
  if (recursive) {
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      if (isHidden(it->path())) {
        if (it->is_directory(error)) it.disable_recursion_pending();
        continue;
      }
      take(*it);
    }
  } else {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
      if (isHidden(entry.path())) continue;
      subFolders = subFolders || entry.is_directory(error);
      take(entry);
    }
  }
  if (error) throw ToolError(ExitCode::kFile, "cannot list folder " + folder + ": " + error.message());
  std::sort(items.begin(), items.end(),
            [](const BatchItem& a, const BatchItem& b) { return a.input < b.input; });
  return items;
}

std::vector<BatchItem> batchItems(const PhotoArgs& args) {
  std::vector<BatchItem> items;
  bool subFolders = false;
  bool folders = false;
  for (const std::string& input : args.inputs) {
    std::error_code error;
    if (!fs::is_directory(input, error)) {
      items.push_back({input, fs::path(input).filename().string(), "", ""});
      continue;
    }
    folders = true;
    const std::vector<BatchItem> found = folderPictures(input, args.recursive, subFolders);
    items.insert(items.end(), found.begin(), found.end());
  }
  if (items.empty() && folders) {
    throw ToolError(ExitCode::kFile, std::string("no pictures in the folders given") +
                                         (subFolders ? " (--recursive looks in their sub-folders)" : ""));
  }
  // The same file by any name, as far as the names tell (planOutput compares the files themselves).
  auto key = [](const std::string& path) {
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(fs::absolute(path), error);
    return error ? path : canonical.string();
  };
  std::set<std::string> inputs;
  for (const BatchItem& item : items) inputs.insert(key(item.input));
  std::set<std::string> outputs;
  for (BatchItem& item : items) {
    item.output = args.policy.inPlace ? item.input : (fs::path(args.outDir) / item.relative).string();
    const std::string output = key(item.output);
    if (!outputs.insert(output).second) {
      item.skipped = "another input has the same output " + item.output;
    } else if (!args.policy.inPlace && inputs.count(output) > 0) {
      item.skipped = "its output " + item.output + " is one of the inputs (use --in-place to replace them)";
    }
  }
  return items;
}

BatchResult runItem(const PhotoJob& job, const BatchItem& item, std::string& line) {
  if (!item.skipped.empty()) {
    line = "skipped " + item.input + ": " + item.skipped;
    return {Outcome::kSkipped, ExitCode::kDone};
  }
  try {
    ImageFormat format = ImageFormat::kPng;
    OutputTarget target;
    try {
      format = outputFormat(item.output);
      target = planOutput(item.output, {item.input}, job.args.policy);
    } catch (const ToolError& e) {
      // What the output may not replace, or a type that cannot be written: left as it is.
      if (e.code() != ExitCode::kUsage && e.code() != ExitCode::kMissingTool) throw;
      line = "skipped " + item.input + ": " + e.what();
      return {Outcome::kSkipped, ExitCode::kDone};
    }
    const MemoryGate::Hold hold = job.memory->reserve(photoPeakBytes(item.input));
    line = "wrote " + item.output + " (" + beautifyOne(job, item.input, target, format, nullptr) + ")";
    return {Outcome::kDone, ExitCode::kDone};
  } catch (const ToolError& e) {
    line = item.input + ": " + e.what();
    return {Outcome::kFailed, e.code()};
  } catch (const std::bad_alloc&) {
    line = item.input + ": out of memory (a picture too large for this machine?)";
    return {Outcome::kFailed, ExitCode::kFile};
  }
}

int runBatch(const PhotoJob& job) {
  const PhotoArgs& args = job.args;
  if (!args.outDir.empty()) {
    std::error_code error;
    fs::create_directories(args.outDir, error);
    if (error || !fs::is_directory(args.outDir)) {
      throw ToolError(ExitCode::kFile,
                      "cannot make folder " + args.outDir +
                          (error ? ": " + error.message() : std::string(": a file has that name")));
    }
  }
  const std::vector<BatchItem> items = batchItems(args);
  std::vector<BatchResult> results(items.size());
  std::atomic<std::size_t> next{0};
  std::atomic<int> finished{0};
  Progress progress(static_cast<int>(items.size()), "photos");
  progress.update(0);
  auto work = [&] {
    for (std::size_t i = next++; i < items.size(); i = next++) {
      std::string line;
      results[i] = runItem(job, items[i], line);
      progress.print(results[i].outcome == Outcome::kDone ? stdout : stderr,
                     printableLine(results[i].outcome == Outcome::kDone ? line : "velmora: " + line));
      progress.update(++finished);
    }
  };
  const std::size_t jobs = std::min<std::size_t>(static_cast<std::size_t>(args.jobs), items.size());
  std::vector<std::thread> workers;
  for (std::size_t j = 1; j < jobs; ++j) workers.emplace_back(work);
  work();
  for (std::thread& worker : workers) worker.join();
  progress.finish();

  std::size_t done = 0, skipped = 0, failed = 0;
  int code = 0;
  for (const BatchResult& r : results) {
    done += r.outcome == Outcome::kDone;
    skipped += r.outcome == Outcome::kSkipped;
    if (r.outcome == Outcome::kFailed && failed++ == 0) code = static_cast<int>(r.code);
  }
  std::printf("%s: %zu done, %zu skipped, %zu failed\n", plural(items.size(), "photo", "photos").c_str(),
              done, skipped, failed);
  return code;
}

}  // namespace

int runPhoto(const PhotoArgs& args) {
  // A batch's searches share the cores between its jobs.
  const int cores = std::max(1, defaultJobs());
  const bool mayReshape = args.flag == kFlagByLandmarks || args.flag >= kFrameReshape;
  const bool smoothsByFaces = args.flag != kFrameCopy && args.beauty.skinModel != SkinModel::kClassic;
  FaceFinding finder(args.output.empty() ? std::max(1, cores / std::max(1, args.jobs)) : 0,
                     args.landmarks.empty() && (mayReshape || smoothsByFaces));
  const bool findFaces = args.landmarks.empty() && finder.available();
  checkPhotoReshape(args, findFaces);
  const std::unique_ptr<Engine> engine = makeEngine();
  const RgbaImage lookup = readLookupImage(args.lut);
  checkEngine(engine->setLookupImage(lookup.view()), "loading the lookup image");
  MemoryGate memory(batchMemoryBudget());
  PhotoJob job{args, *engine, finder};
  job.flag = resolvedFlag(args.flag, !args.landmarks.empty() || findFaces);
  job.reshapeAsked = args.reshapeGiven || args.flag >= kFrameReshape;
  job.memory = &memory;
  return args.output.empty() ? runBatch(job) : runOne(job);
}

}  // namespace velmora::tool
