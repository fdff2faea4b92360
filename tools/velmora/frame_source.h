#pragma once

// The frames of a 'frames' run: picture files, or one picture moved and scaled as a hand-held
// camera would show it; each frame with its landmarks, if any.

#include <optional>
#include <string>
#include <vector>

#include "rgba_image.h"
#include "velmora/landmarks.h"

namespace velmora::tool {

class FrameSource {
 public:
  // The named pictures, or the pictures in the one folder named (sorted by name). `landmarks` is
  // one file for every frame, or a folder with NAME.txt for each frame NAME.*; empty for none.
  // Throws ToolError (ExitCode::kFile) for a missing file or a folder without pictures.
  static FrameSource files(const std::vector<std::string>& inputs, const std::string& landmarks, int layout);
  // `count` frames of width x height (0 x 0: the picture's size) showing `picture`, which drifts
  // and breathes: over the run it scales by up to 8 % and moves by up to 6 % of the frame. A single
  // landmark file moves with the picture; a folder gives each frame-NNNN its own.
  static FrameSource synthetic(RgbaImage picture, int count, int width, int height,
                               const std::string& landmarks, int layout);

  int count() const { return count_; }
  // Without extension: frame i is written as NAME.png.
  const std::string& name(int index) const { return names_[static_cast<std::size_t>(index)]; }
  // The frame's pixels, opaque.
  RgbaImage frame(int index) const;
  // The frame's 95 landmarks in its own pixels, or nothing. Throws ToolError (ExitCode::kFile)
  // for a landmark file that is missing or wrong.
  std::optional<Landmarks> landmarks(int index) const;
  // Every file the frames are read from, pictures and landmarks.
  const std::vector<std::string>& inputFiles() const { return inputFiles_; }

 private:
  // Where the picture of a synthetic frame lies: frame = scale * picture + offset.
  struct Motion {
    double scale;
    double offsetX;
    double offsetY;
  };
  Motion motion(int index) const;

  int count_ = 0;
  std::vector<std::string> names_;
  std::vector<std::string> files_;
  std::optional<RgbaImage> picture_;
  int width_ = 0;
  int height_ = 0;
  std::optional<Landmarks> shared_;
  std::string landmarkDir_;
  int layout_ = 0;
  std::vector<std::string> inputFiles_;
};

}  // namespace velmora::tool
