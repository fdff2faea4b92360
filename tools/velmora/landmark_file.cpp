#include "landmark_file.h"

#include <charconv>
#include <cmath>
#include <fstream>

#include "command_line.h"
#include "message_text.h"
#include "tool_error.h"

namespace velmora::tool {

namespace {

constexpr int kPoints68 = 68;
constexpr int kPoints95 = 95;
// Far more than any layout has, and lines far longer than any point needs.
constexpr std::size_t kMaxPoints = 1000;
constexpr std::size_t kMaxLineBytes = 4096;

// Orientations 5 to 8 exchange the stored picture's width and height.
bool turnsSideways(int orientation) { return orientation >= 5 && orientation <= 8; }

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; }

// One number of a line at `at`, skipping separators before it; from_chars reads '.' whatever the
// locale.
bool number(const std::string& line, std::size_t& at, float& value) {
  while (at < line.size() && isSeparator(line[at])) ++at;
  if (at < line.size() && line[at] == '+') ++at;
  const char* begin = line.data() + at;
  const auto [end, error] = std::from_chars(begin, line.data() + line.size(), value);
  if (error != std::errc() || !std::isfinite(value)) return false;
  at += static_cast<std::size_t>(end - begin);
  return true;
}

int pointsInside(const Landmarks& points, float width, float height) {
  int inside = 0;
  for (int i = 0; i < kLandmarkCount; ++i) {
    const float x = points[2 * i];
    const float y = points[2 * i + 1];
    inside += x >= 0 && y >= 0 && x <= width && y <= height;
  }
  return inside;
}

}  // namespace

std::vector<float> readPointPairs(const std::string& path) {
  const std::string problem = fileProblem(path, "landmark file");
  if (!problem.empty()) throw ToolError(ExitCode::kFile, problem);
  std::ifstream in(path);
  if (!in) throw ToolError(ExitCode::kFile, "cannot read landmark file " + path);
  std::vector<float> xy;
  // Read in pieces of bounded length, so that a file without line ends is not held whole.
  std::vector<char> buffer(kMaxLineBytes + 2);
  for (int lineNumber = 1; !in.eof(); ++lineNumber) {
    in.getline(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto extracted = static_cast<std::size_t>(in.gcount());
    if (in.bad()) break;
    if (in.fail() && !in.eof()) {
      throw ToolError(ExitCode::kFile, path + " line " + std::to_string(lineNumber) + " is longer than " +
                                           std::to_string(kMaxLineBytes) + " bytes: \"" +
                                           excerpt(std::string(buffer.data(), extracted)) + "\"");
    }
    // The line end, when there was one, is counted but not stored.
    const std::string line(buffer.data(), in.eof() ? extracted : extracted - 1);
    if (xy.size() / 2 >= kMaxPoints) {
      throw ToolError(ExitCode::kFile, path + " holds more than " + std::to_string(kMaxPoints) +
                                           " points; a landmark file holds 68 or 95");
    }
    std::size_t at = 0;
    while (at < line.size() && isSeparator(line[at])) ++at;
    if (at == line.size()) continue;
    float x = 0;
    float y = 0;
    const bool pair = number(line, at, x) && number(line, at, y);
    while (at < line.size() && isSeparator(line[at])) ++at;
    if (!pair || at != line.size()) {
      throw ToolError(ExitCode::kFile, path + " line " + std::to_string(lineNumber) +
                                           ": expected \"x y\", found \"" + excerpt(line) + "\"");
    }
    xy.push_back(x);
    xy.push_back(y);
  }
  if (in.bad()) throw ToolError(ExitCode::kFile, "cannot read landmark file " + path);
  return xy;
}

Landmarks readLandmarkFile(const std::string& path, int layout) {
  const std::vector<float> xy = readPointPairs(path);
  const int count = static_cast<int>(xy.size() / 2);
  if (layout == kLayoutByLineCount && count != kPoints68 && count != kPoints95) {
    throw ToolError(ExitCode::kFile, path + " holds " + std::to_string(count) +
                                         " points; a landmark file holds 68 or 95 (one \"x y\" line each)");
  }
  if (layout != kLayoutByLineCount && count != layout) {
    throw ToolError(ExitCode::kFile, path + " holds " + std::to_string(count) + " points, not the " +
                                         std::to_string(layout) + " of --layout " + std::to_string(layout));
  }
  Landmarks points{};
  if (count == kPoints95) {
    std::copy(xy.begin(), xy.end(), points.begin());
  } else if (landmarksFrom68(xy.data(), xy.size(), points) != Status::kOk) {
    throw ToolError(ExitCode::kFile, path + ": the 68 points cannot be converted");
  }
  return points;
}

void checkLandmarksFit(const Landmarks& points, const RgbaImage& image, const std::string& path) {
  const auto width = static_cast<float>(image.width());
  const auto height = static_cast<float>(image.height());
  // A face at the edge of the picture may reach past it; a file of another picture mostly does.
  if (2 * pointsInside(points, width, height) > kLandmarkCount) return;
  const int orientation = image.metadata().storedOrientation;
  if (turnsSideways(orientation) && 2 * pointsInside(points, height, width) > kLandmarkCount) {
    throw ToolError(ExitCode::kFile,
                    path +
                        " fits the photo as it is stored, sideways; velmora turns it upright first (EXIF "
                        "orientation " +
                        std::to_string(orientation) + "): give the landmarks in pixels of the upright " +
                        std::to_string(image.width()) + " x " + std::to_string(image.height()) + " picture");
  }
  throw ToolError(ExitCode::kFile,
                  "the landmarks of " + path + " do not lie on the " + std::to_string(image.width()) + " x " +
                      std::to_string(image.height()) + " picture: are they another picture's?");
}

std::string formatPointPairs(const std::vector<float>& xy) {
  std::string text;
  // The largest float in fixed notation: 39 digits, a sign, the point and two decimals.
  char buffer[48];
  for (std::size_t i = 0; i + 1 < xy.size(); i += 2) {
    for (std::size_t k = 0; k < 2; ++k) {
      const auto [end, error] =
          std::to_chars(buffer, buffer + sizeof buffer, xy[i + k], std::chars_format::fixed, 2);
      text.append(buffer, error == std::errc() ? end : buffer);
      text += k == 0 ? ' ' : '\n';
    }
  }
  return text;
}

}  // namespace velmora::tool
