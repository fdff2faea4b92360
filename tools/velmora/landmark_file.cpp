/*
 * Reads landmark text into float pairs or 95-point faces, checks that a face lies on its picture,
 * and formats pairs as text again. Parsing is left to the engine, whose failed Result becomes a
 * ToolError carrying its message. Several faces are told from one by the point count and the
 * layout; a file taken as one face is then read a second time by the single-face reader.
 */
#include "landmark_file.h"

#include <charconv>

#include "command_line.h"
#include "message_text.h"
#include "tool_error.h"

namespace velmora::tool {

namespace {

constexpr int kPoints68 = 68;
constexpr int kPoints95 = 95;

// Orientations 5 to 8 exchange the stored picture's width and height.
bool turnsSideways(int orientation) { return orientation >= 5 && orientation <= 8; }

// The edges count as inside, while a NaN coordinate fails its comparisons and counts as outside.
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
  std::vector<float> xy;
  if (const Result read = readLandmarkText(path, xy); !read.ok())
    throw ToolError(ExitCode::kFile, read.message);
  return xy;
}

Landmarks readLandmarkFile(const std::string& path, int layout) {
  Landmarks points{};
  // The qualifier is needed: inside this namespace the two-argument function of the same name
  // hides the engine's.
  if (const Result read = velmora::readLandmarkFile(path, layout, points); !read.ok()) {
    throw ToolError(ExitCode::kFile, read.message);
  }
  return points;
}

std::vector<Landmarks> readLandmarkFaces(const std::string& path, int layout) {
  const std::vector<float> xy = readPointPairs(path);
  // 190 points split into two faces; 136 points, two faces of 68, are no multiple of 95 and go to
  // the single-face reader.
  const std::size_t points = xy.size() / 2;
  // Anything but several faces of 95 is one face's file, with its messages.
  if (layout == kPoints68 || points <= static_cast<std::size_t>(kPoints95) || points % kPoints95 != 0) {
    return {readLandmarkFile(path, layout)};
  }
  std::vector<Landmarks> faces(points / kPoints95);
  for (std::size_t f = 0; f < faces.size(); ++f) {
    std::copy_n(xy.begin() + static_cast<std::ptrdiff_t>(f * kLandmarkFloats), kLandmarkFloats,
                faces[f].begin());
  }
  return faces;
}

// Passing takes more than half of the points: of 95, 48 are enough (96 > 95) and 47 are not (94).
void checkLandmarksFit(const Landmarks& points, const RgbaImage& image, const std::string& path) {
  const auto width = static_cast<float>(image.width());
  const auto height = static_cast<float>(image.height());
  // A face at the edge of the picture may reach past it; a file of another picture mostly does.
  if (2 * pointsInside(points, width, height) > kLandmarkCount) return;
  // The picture is upright by now, so the swapped size is the stored one: for an upright 3000 x
  // 4000 picture with orientation 6, a point at 3500, 1000 lies only on the stored 4000 x 3000.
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
  // An odd last value is left out; 12.5 and 7 give the line "12.50 7.00".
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
