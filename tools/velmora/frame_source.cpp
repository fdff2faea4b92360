/*
 * Supplies numbered frames with their names and landmarks, either read from picture files or made
 * from one picture that moves over a grey ground. The two factories fill the object, and the other
 * methods only read it. Whether picture_ is set decides which kind of source it is. For a made
 * frame, frame() and landmarks() both take their placement from motion(), which depends on nothing
 * but the index and the sizes, so pixels and points agree and frames can be asked for in any
 * order.
 */
#include "frame_source.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "image_input.h"
#include "landmark_file.h"
#include "message_text.h"
#include "tool_error.h"

namespace velmora::tool {

namespace {

namespace fs = std::filesystem;

constexpr double kPi = 3.14159265358979323846;
// The synthetic camera: the picture fills this much of the frame at rest, so that it stays inside
// while it scales by up to kScaleSwing and moves by up to kShiftX, kShiftY of the frame.
constexpr double kFill = 0.86;
constexpr double kScaleSwing = 0.08;
constexpr double kShiftX = 0.06;
constexpr double kShiftY = 0.04;
// The grey level shown around the picture and through its transparent parts.
constexpr std::uint8_t kBackground = 96;

// The error_code overload does not throw: a path that is missing or cannot be examined counts as
// no folder, and the callers' file checks then report it.
bool isFolder(const std::string& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// Cuts at the last dot only, so "a.b.jpg" gives "a.b"; a name whose only dot comes first, such as
// ".jpg", is kept whole.
std::string stem(const std::string& path) {
  const fs::path p(path);
  const std::string name = p.filename().string();
  const std::size_t dot = name.rfind('.');
  return dot != std::string::npos && dot > 0 ? name.substr(0, dot) : name;
}

// One landmark file for every frame, or a folder of them.
void setLandmarks(const std::string& landmarks, int layout, std::optional<Landmarks>& shared,
                  std::string& dir, std::vector<std::string>& inputs) {
  if (landmarks.empty()) return;
  if (isFolder(landmarks)) {
    // Only the folder is remembered here; landmarks() reads the file of a frame when that frame is
    // asked for. A single file is read at once, so a bad one fails before any frame is drawn.
    dir = landmarks;
    return;
  }
  const std::string problem = fileProblem(landmarks, "landmark file", "landmark file or folder");
  if (!problem.empty()) throw ToolError(ExitCode::kFile, problem);
  shared = readLandmarkFile(landmarks, layout);
  inputs.push_back(landmarks);
}

// Bilinear, edges repeated; (x, y) in pixels, pixel centres at whole numbers.
void sample(const RgbaImage& image, double x, double y, double out[4]) {
  // floor, not a plain cast, keeps the weights within 0 to 1 left of the first pixel: x = -0.5
  // gives x0 = -1 and tx = 0.5, and both neighbours are then clamped to column 0. A cast would
  // give tx = -0.5.
  const int x0 = static_cast<int>(std::floor(x));
  const int y0 = static_cast<int>(std::floor(y));
  const double tx = x - x0;
  const double ty = y - y0;
  auto at = [&](int xi, int yi) {
    xi = std::clamp(xi, 0, image.width() - 1);
    yi = std::clamp(yi, 0, image.height() - 1);
    return image.row(yi) + static_cast<std::size_t>(xi) * kBytesPerPixel;
  };
  const std::uint8_t* a = at(x0, y0);
  const std::uint8_t* b = at(x0 + 1, y0);
  const std::uint8_t* c = at(x0, y0 + 1);
  const std::uint8_t* d = at(x0 + 1, y0 + 1);
  for (int k = 0; k < kBytesPerPixel; ++k) {
    out[k] = (a[k] * (1 - tx) + b[k] * tx) * (1 - ty) + (c[k] * (1 - tx) + d[k] * tx) * ty;
  }
}

}  // namespace

FrameSource FrameSource::files(const std::vector<std::string>& inputs, const std::string& landmarks,
                               int layout) {
  FrameSource source;
  source.layout_ = layout;
  // A folder is accepted only as the sole input; among several inputs it goes through the same
  // file check as the others.
  if (inputs.size() == 1 && isFolder(inputs.front())) {
    const std::string& dir = inputs.front();
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
      const std::string name = entry.path().filename().string();
      if (name.empty() || name[0] == '.' || !entry.is_regular_file(error)) continue;
      if (isPictureFile(entry.path().string())) source.files_.push_back(entry.path().string());
    }
    if (source.files_.empty()) throw ToolError(ExitCode::kFile, "no pictures in folder " + dir);
    // Directory iteration has no set order, and the frame order decides the motion the landmark
    // filter sees.
    std::sort(source.files_.begin(), source.files_.end());
  } else {
    for (const std::string& input : inputs) {
      const std::string problem = fileProblem(input, "picture", "file");
      if (!problem.empty()) throw ToolError(ExitCode::kFile, problem);
      source.files_.push_back(input);
    }
  }
  source.count_ = static_cast<int>(source.files_.size());
  for (const std::string& file : source.files_) source.names_.push_back(stem(file));
  source.inputFiles_ = source.files_;
  setLandmarks(landmarks, layout, source.shared_, source.landmarkDir_, source.inputFiles_);
  return source;
}

FrameSource FrameSource::synthetic(RgbaImage picture, int count, int width, int height,
                                   const std::string& landmarks, int layout) {
  FrameSource source;
  source.layout_ = layout;
  source.count_ = count;
  // Each side falls back to the picture's own when it is 0, independently of the other. Both must
  // be read before the picture is moved away below.
  source.width_ = width > 0 ? width : picture.width();
  source.height_ = height > 0 ? height : picture.height();
  source.picture_ = std::move(picture);
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04d", i + 1);
    source.names_.push_back(name);
  }
  setLandmarks(landmarks, layout, source.shared_, source.landmarkDir_, source.inputFiles_);
  return source;
}

// One whole cycle over the run: the step after the last frame would be frame 0 again. The sideways
// swing runs twice as fast as the others. Example: a 1000 x 1000 picture in a 500 x 1000 frame has
// base 0.86 * 0.5 = 0.43; frame 0 has its centre at (250, 540), hence offsets 250 - 215 = 35 and
// 540 - 215 = 325.
FrameSource::Motion FrameSource::motion(int index) const {
  const double phase = 2 * kPi * index / std::max(1, count_);
  const double pictureWidth = picture_->width();
  const double pictureHeight = picture_->height();
  const double base = kFill * std::min(width_ / pictureWidth, height_ / pictureHeight);
  const double scale = base * (1 + kScaleSwing * std::sin(phase));
  const double centreX = width_ / 2.0 + kShiftX * width_ * std::sin(2 * phase);
  const double centreY = height_ / 2.0 + kShiftY * height_ * std::cos(phase);
  return {scale, centreX - scale * pictureWidth / 2, centreY - scale * pictureHeight / 2};
}

RgbaImage FrameSource::frame(int index) const {
  if (!picture_) return readImage(files_[static_cast<std::size_t>(index)]);
  const RgbaImage& picture = *picture_;
  const Motion m = motion(index);
  RgbaImage frame(width_, height_);
  double colour[4];
  for (int y = 0; y < height_; ++y) {
    std::uint8_t* row = frame.row(y);
    // Works backwards from each frame pixel to the picture, so no pixel is left unset. With scale
    // 0.43 and offset 35, column 34 has its centre at u = -0.5 / 0.43, outside, and column 35 is
    // the first inside.
    const double v = (y + 0.5 - m.offsetY) / m.scale;
    for (int x = 0; x < width_; ++x) {
      std::uint8_t* p = row + static_cast<std::size_t>(x) * kBytesPerPixel;
      const double u = (x + 0.5 - m.offsetX) / m.scale;
      p[3] = 255;
      if (u < 0 || v < 0 || u >= picture.width() || v >= picture.height()) {
        p[0] = p[1] = p[2] = kBackground;
        continue;
      }
      // u and v put pixel centres at halves, sample() at whole numbers, hence the shift.
      sample(picture, u - 0.5, v - 0.5, colour);
      const double alpha = colour[3] / 255;
      for (int c = 0; c < 3; ++c) {
        // A channel of 200 at alpha 0.5 becomes 200 * 0.5 + 96 * 0.5 = 148.
        p[c] = static_cast<std::uint8_t>(std::lround(colour[c] * alpha + kBackground * (1 - alpha)));
      }
    }
  }
  return frame;
}

std::optional<Landmarks> FrameSource::landmarks(int index) const {
  // Points from a folder are used as they stand, even for a made frame: they must already be in
  // that frame's pixels.
  if (!landmarkDir_.empty()) {
    return readLandmarkFile((fs::path(landmarkDir_) / (name(index) + ".txt")).string(), layout_);
  }
  if (!shared_) return std::nullopt;
  if (!picture_) return shared_;
  // The forward form of the mapping frame() inverts. With scale 0.43 and offset 35, x = 500 in the
  // picture lands at 250. The shared points are copied first, so the motion does not build up from
  // frame to frame.
  const Motion m = motion(index);
  Landmarks moved = *shared_;
  for (int i = 0; i < kLandmarkCount; ++i) {
    moved[2 * i] = static_cast<float>(m.scale * moved[2 * i] + m.offsetX);
    moved[2 * i + 1] = static_cast<float>(m.scale * moved[2 * i + 1] + m.offsetY);
  }
  return moved;
}

}  // namespace velmora::tool
