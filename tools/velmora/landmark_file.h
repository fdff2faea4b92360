#pragma once

// Landmark text files: one "x y" line per point, in pixels of the upright picture, origin top-left,
// y down; the engine's 95-point layout or the common 68-point one.

#include <string>
#include <vector>

#include "rgba_image.h"
#include "velmora/landmarks.h"

namespace velmora::tool {

// The x, y pairs of a file (2 floats a point), as velmora::readLandmarkText reads them. Throws
// ToolError (ExitCode::kFile) with the engine's message for a file that is missing, not a regular
// file or unreadable, or a line that is not "x y".
std::vector<float> readPointPairs(const std::string& path);

// The engine's 95 landmarks of a file (velmora::readLandmarkFile): 95 points as they are, 68
// converted. `layout` is 68 or 95, or kLayoutByLineCount to go by the number of points. Throws
// ToolError (ExitCode::kFile) as readPointPairs, and for a count that fits no layout or not the
// one given.
Landmarks readLandmarkFile(const std::string& path, int layout);
// The same for a file of one face or several: 95 points per face, one face after another, or one
// face of 68 points.
std::vector<Landmarks> readLandmarkFaces(const std::string& path, int layout);

// Checks that the landmarks belong to the picture: most of them on it. Points measured on the
// stored pixels of a photo that its EXIF orientation turns get their own hint. Throws ToolError
// (ExitCode::kFile).
void checkLandmarksFit(const Landmarks& points, const RgbaImage& image, const std::string& path);

// "x y" lines with two decimals, '.' as the decimal mark whatever the locale; `xy` holds pairs.
std::string formatPointPairs(const std::vector<float>& xy);

}  // namespace velmora::tool
