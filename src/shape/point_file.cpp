#include "shape/point_file.h"

#include <cstdio>
#include <fstream>
#include <string>

#include "mesh/face_mesh.h"
#include "text/c_locale.h"

namespace velmora::shape {

using namespace velmora::mesh;

PointFileStatus readPointFile(const char* path, float (&points)[kMeshPointFloats], int* linesRead) {
  for (float& v : points) v = 0.0f;
  int lines = 0;
  const text::CLocaleScope cLocale;  // "%f" reads a '.' whatever the process's locale
  std::ifstream file(path);
  const bool opened = file.is_open();
  if (opened) {
    std::string line;
    // Lines past the landmarks would only be overwritten by the completion: stop reading there.
    while (lines < kLandmarkCount && std::getline(file, line)) {
      float x = 0.0f;
      float y = 0.0f;
      std::sscanf(line.c_str(), "%f %f", &x, &y);
      points[2 * lines] = x;
      points[2 * lines + 1] = y;
      ++lines;
    }
  }
  completeMeshPoints(points, MeshCompletion::Reference);
  if (linesRead) *linesRead = lines;
  if (!opened) return PointFileStatus::CannotOpen;
  return lines < kLandmarkCount ? PointFileStatus::TooFewLines : PointFileStatus::Complete;
}

}  // namespace velmora::shape
