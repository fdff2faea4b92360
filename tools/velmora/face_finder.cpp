#include "face_finder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <sstream>

#include "child_process.h"
#include "tool_error.h"
#include "tool_paths.h"

namespace velmora::tool {

namespace {

using nlohmann::json;

// The longest side the finder's models see (its kMaxWorkingSide): a larger picture is shrunk by
// a whole factor, the mean of each block, exactly as the finder itself would.
constexpr int kFinderWorkingSide = 4096;
constexpr int kMeshPoints = 478;
constexpr int kPoints68 = 68;
// Exit codes of find-mesh.js.
constexpr int kFinderNoFace = 4;
constexpr int kFinderMissing = 6;

constexpr char kInstallHint[] = "install it with: ./run landmarks-deps";

bool isFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isExecutable(const std::string& path) { return isFile(path) && access(path.c_str(), X_OK) == 0; }

// The program as posix_spawnp would find it.
bool programRuns(const std::string& program) {
  if (program.find('/') != std::string::npos) return isExecutable(program);
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (isExecutable((folder.empty() ? "." : folder) + "/" + program)) return true;
  }
  return false;
}

std::string lastLine(const std::string& text) {
  std::string line;
  std::istringstream lines(text);
  for (std::string l; std::getline(lines, l);) {
    if (!l.empty()) line = l;
  }
  const std::string prefix = "find-mesh: ";
  if (line.compare(0, prefix.size(), prefix) == 0) line.erase(0, prefix.size());
  return line.empty() ? "no message" : line;
}

std::string decimal(float value) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : "0";
}

// The picture as the finder takes it: RGBA at most kFinderWorkingSide on its longer side.
struct FinderPicture {
  int factor = 1;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> shrunk;  // empty when the picture is sent as it is
};

FinderPicture finderPicture(const RgbaImage& image) {
  FinderPicture picture;
  const int longer = std::max(image.width(), image.height());
  picture.factor = std::max(1, (longer + kFinderWorkingSide - 1) / kFinderWorkingSide);
  picture.width = image.width() / picture.factor;
  picture.height = image.height() / picture.factor;
  if (picture.factor == 1) return picture;
  const int f = picture.factor;
  const int n = f * f;
  picture.shrunk.resize(static_cast<std::size_t>(picture.width) * picture.height * kBytesPerPixel);
  std::vector<int> sums(static_cast<std::size_t>(picture.width) * 3);
  for (int y = 0; y < picture.height; ++y) {
    std::fill(sums.begin(), sums.end(), 0);
    for (int dy = 0; dy < f; ++dy) {
      const std::uint8_t* row = image.row(y * f + dy);
      for (int x = 0; x < picture.width; ++x) {
        for (int dx = 0; dx < f; ++dx) {
          const std::uint8_t* p = row + (static_cast<std::size_t>(x) * f + dx) * kBytesPerPixel;
          for (int c = 0; c < 3; ++c) sums[static_cast<std::size_t>(x) * 3 + c] += p[c];
        }
      }
    }
    std::uint8_t* out = picture.shrunk.data() + static_cast<std::size_t>(y) * picture.width * kBytesPerPixel;
    for (int x = 0; x < picture.width; ++x) {
      // Rounded half up, as the finder's Math.round.
      for (int c = 0; c < 3; ++c) {
        out[x * kBytesPerPixel + c] =
            static_cast<std::uint8_t>((2 * sums[static_cast<std::size_t>(x) * 3 + c] + n) / (2 * n));
      }
      out[x * kBytesPerPixel + 3] = 255;
    }
  }
  return picture;
}

std::vector<float> pointsOf(const json& points, int count, int factor) {
  if (!points.is_array() || static_cast<int>(points.size()) != count) {
    throw ToolError(ExitCode::kEngine, "the landmark finder's answer has " + std::to_string(points.size()) +
                                           " points where " + std::to_string(count) + " were due");
  }
  // Back from the shrunk picture's pixel centres to the picture's.
  const float offset = static_cast<float>(factor - 1) / 2;
  std::vector<float> xy;
  xy.reserve(static_cast<std::size_t>(count) * 2);
  for (const json& p : points) {
    xy.push_back(p.at(0).get<float>() * static_cast<float>(factor) + offset);
    xy.push_back(p.at(1).get<float>() * static_cast<float>(factor) + offset);
  }
  return xy;
}

FinderResult readAnswer(const std::string& text, int factor) {
  FinderResult result;
  const json answer = json::parse(text);
  for (const json& face : answer.at("faces")) {
    const bool passed = face.at("passed").get<bool>();
    const float score = face.at("score").get<float>();
    if (score < kMinFaceScore) continue;
    if (!passed) {
      if (result.refused++ == 0) {
        for (const json& reason : face.at("reasons")) {
          result.refusedWhy += (result.refusedWhy.empty() ? "" : "; ") + reason.get<std::string>();
        }
      }
      continue;
    }
    FoundFace found;
    found.score = score;
    const json& box = face.at("box");
    const auto f = static_cast<float>(factor);
    for (int i = 0; i < 4; ++i) found.box[i] = box.at(i).get<float>() * f + (i < 2 ? (f - 1) / 2 : 0.0f);
    const std::vector<float> mesh = pointsOf(face.at("mesh"), kMeshPoints, factor);
    const Status adapted = landmarksFromMesh(mesh.data(), mesh.size(), found.landmarks);
    if (adapted == Status::kNoFace) {
      // Folded beyond mending (turned too far, a face-like pattern): refused like the finder's own.
      if (result.refused++ == 0) result.refusedWhy = "its mesh cannot be drawn without folding";
      continue;
    }
    if (adapted != Status::kOk) {
      throw ToolError(ExitCode::kEngine, "the landmark finder gave a mesh the engine cannot use");
    }
    const auto points68 = face.find("points68");
    if (points68 != face.end() && !points68->is_null())
      found.points68 = pointsOf(*points68, kPoints68, factor);
    result.faces.push_back(std::move(found));
  }
  return result;
}

}  // namespace

FaceFinder FaceFinder::locate() {
  FaceFinder finder;
  const std::string dir = finderDir();
  finder.node_ = nodeProgram();
  finder.script_ = dir + "/find-mesh.js";
  if (!programRuns(finder.node_)) {
    finder.why_ =
        "the landmark finder needs Node.js, and '" + finder.node_ + "' cannot be run; " + kInstallHint;
  } else if (!isFile(finder.script_)) {
    finder.why_ = "the landmark finder " + finder.script_ + " is missing";
  } else if (!isFile(dir + "/node_modules/@vladmandic/human/models/facemesh.json")) {
    finder.why_ =
        "the landmark finder's packages are not installed in " + dir + "/node_modules; " + kInstallHint;
  }
  return finder;
}

FinderResult FaceFinder::find(const RgbaImage& image, bool with68) const {
  if (!available()) throw ToolError(ExitCode::kMissingTool, why_);
  const FinderPicture picture = finderPicture(image);
  const std::string header =
      "RGBA " + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n";
  const ByteSpan pixels = picture.shrunk.empty() ? ByteSpan{image.data(), image.byteSize()}
                                                 : ByteSpan{picture.shrunk.data(), picture.shrunk.size()};
  std::vector<std::string> argv = {node_, script_, "--min-score", decimal(kMinFaceScore)};
  if (with68) argv.push_back("--with-68");
  const ChildResult run = runChild(argv, {{header.data(), header.size()}, pixels});
  if (!run.started) {
    throw ToolError(ExitCode::kMissingTool, "cannot run Node.js ('" + node_ +
                                                "': " + std::strerror(run.startError) +
                                                ") for the landmark finder; " + kInstallHint);
  }
  if (run.exitCode == kFinderMissing) throw ToolError(ExitCode::kMissingTool, lastLine(run.err));
  if (run.exitCode != 0 && run.exitCode != kFinderNoFace) {
    throw ToolError(ExitCode::kEngine, "the landmark finder failed (exit " + std::to_string(run.exitCode) +
                                           "): " + lastLine(run.err));
  }
  try {
    return readAnswer(run.out, picture.factor);
  } catch (const json::exception& e) {
    throw ToolError(ExitCode::kEngine,
                    std::string("the landmark finder's answer cannot be read: ") + e.what());
  }
}

std::string describeFaces(const FinderResult& result) {
  const std::size_t n = result.faces.size();
  return (n == 0 ? std::string("no face") : std::to_string(n) + (n == 1 ? " face" : " faces")) + " found" +
         refusedFaces(result);
}

std::string refusedFaces(const FinderResult& result) {
  if (result.refused == 0) return "";
  return " (" + std::to_string(result.refused) + (result.faces.empty() ? "" : " more") +
         " refused: " + result.refusedWhy + ")";
}

}  // namespace velmora::tool
