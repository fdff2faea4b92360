#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmora {
class Logger;
}

namespace velmora::photo {

// The displacement of several face meshes over one picture, drawn in one resampling on the CPU.
//
// Each face is a triangle mesh whose outline does not move (a confined mesh): inside it, an output
// pixel at p reads the picture at the mesh's affine map of p; outside, at p itself. The faces'
// displacements add up, and are faded to zero towards the picture's border, so that the outermost
// pixels never move. Where the sum would fold the picture (a Jacobian that is not positive) or
// read outside it, the faces involved are reshaped less until it does not. Every pixel that no
// face displaces keeps its four bytes.
class FaceWarp {
 public:
  // The pixels next to the border, of a width x height picture, over which displacements fade to
  // zero: a sixteenth of the shorter side, at least one.
  static double borderFade(int width, int height) { return std::max(1.0, std::min(width, height) / 16.0); }

  // The picture's size in pixels.
  FaceWarp(int width, int height);

  // A face's mesh as FaceMesh::emitMesh writes it: vertexCount vertices (three per triangle) of
  // clip-space positions (where they are drawn) and texture coordinates (where they are read), in
  // the picture's rows as they lie in memory. Triangles with a coordinate that is not finite are
  // left out.
  void addFace(const float* positions, const float* texCoords, int vertexCount);
  int faceCount() const { return static_cast<int>(faces_.size()); }

  // Reduces the displacement of the faces whose sum folds or reads outside the picture, until
  // none does (down to none), logging each face reduced. Returns whether every face kept its
  // whole displacement.
  bool makeSound(const Logger& log);

  // The strength each face is drawn with, 0..1 (1 unless makeSound reduced it).
  float strength(int face) const { return faces_[face].strength; }

  // Whether the warp as it stands keeps every pixel's orientation and reads inside the picture.
  bool sound();

  // The rows [y0, y1) of the picture's pixels that any face may change.
  void reach(int* y0, int* y1) const;

  // Takes the memory apply() reads the original pixels through (a window of rows around the rows
  // being written); false when it cannot be had. Call after makeSound().
  bool reserve();
  // Resamples the picture in place (rows rowStride bytes apart, top row first, `channels` bytes a
  // pixel: RGBA, or a plane of one); needs reserve().
  void apply(std::uint8_t* pixels, std::size_t rowStride, int channels = 4);

  // Where the output pixel (x, y) reads the picture, in pixels (a pixel's centre at + 0.5), and
  // the determinant of the map's Jacobian there; for tests and measurements.
  struct Sample {
    double sourceX = 0.0;
    double sourceY = 0.0;
    double jacobian = 1.0;
    bool displaced = false;
  };
  Sample sampleAt(int x, int y);

 private:
  // One triangle as drawn: its corners in output pixels and the affine map to source pixels.
  struct Triangle {
    double x[3], y[3];
    double a, b, c, d, e, f;  // source = (a x + b y + c, d x + e y + f)
    double minY, maxY;
  };
  struct Face {
    std::vector<double> drawn;  // x, y of each vertex, output pixels, at full strength
    std::vector<double> read;   // x, y of each vertex, source pixels
    std::vector<Triangle> triangles;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the pixels its triangles may cover
    float strength = 1.0f;
    bool involved = false;
  };
  // The field over a band of rows: the summed displacement and Jacobian of the faces.
  struct Band {
    int y0 = 0, y1 = 0, x0 = 0, x1 = 0;
    std::vector<float> dx, dy, j00, j01, j10, j11;
    std::vector<std::int32_t> lastFace;
    std::size_t index(int x, int y) const {
      return static_cast<std::size_t>(y - y0) * static_cast<std::size_t>(x1 - x0) +
             static_cast<std::size_t>(x - x0);
    }
  };
  // What the band's pixel reads after the border fade.
  struct Mapped {
    double dx, dy, jacobian;
  };

  void build(Face& face) const;
  void fill(Band& band, int y0, int y1);
  void rasterize(Band& band, const Face& face, int faceIndex) const;
  Mapped mapped(const Band& band, int x, int y) const;
  bool pixelSound(const Mapped& m, int x, int y) const;
  // Checks every pixel of the faces' reach; marks the faces over the pixels that are not sound,
  // and records the largest move.
  bool check();

  int width_;
  int height_;
  double fade_;  // pixels over which a displacement fades to zero at the border
  std::vector<Face> faces_;
  int reachX_ = 0;  // the largest move seen by the last check, in whole pixels
  int reachY_ = 0;
  // The window of original pixels: columns [windowX0_, windowX1_), ringRows_ rows.
  std::unique_ptr<std::uint8_t[]> ring_;
  int windowX0_ = 0;
  int windowX1_ = 0;
  int ringRows_ = 0;
};

}  // namespace velmora::photo
