#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora {
class Logger;
}

namespace velmora::photo {

// The displacement of several face meshes over one picture, as the GPU draws it in one resampling.
//
// Each face is a triangle mesh whose outline does not move (a confined mesh): inside it, an output
// pixel at p reads the picture at the mesh's affine map of p; outside, at p itself. The faces'
// displacements add up, and are faded to zero towards the picture's border (as the mesh shaders
// fade them), so that the outermost pixels never move. Where the sum would fold the picture (a
// Jacobian that is not positive) or read outside it, the faces involved are reshaped less until it
// does not. Every pixel that no face displaces is left as it is.
//
// What is drawn (drawing()): a face whose neighbourhood meets no other's as its own mesh; faces
// whose neighbourhoods meet together, every pixel reading at the summed displacement (field()).
class FaceWarp {
 public:
  // The pixels next to the border, of a width x height picture, over which displacements fade to
  // zero: the mesh shaders' band, a sixteenth of the shorter side, at least one.
  static double borderFade(int width, int height);

  // The picture's size in pixels.
  FaceWarp(int width, int height);

  // A face's mesh as FaceMesh::emitMesh writes it: vertexCount vertices (three per triangle) of
  // clip-space positions (where they are drawn) and texture coordinates (where they are read), in
  // the picture's rows as they lie in memory. Triangles with a coordinate that is not finite are
  // left out.
  void addFace(const float* positions, const float* texCoords, int vertexCount);

  // Reduces the displacement of the faces whose sum folds or reads outside the picture, until
  // none does (down to none), logging each face reduced. Returns whether every face kept its
  // whole displacement.
  bool makeSound(const Logger& log);
  // The same without a word.
  bool reduceUntilSound();

  // The strength each face is drawn with, 0..1 (1 unless makeSound reduced it).
  float strength(int face) const { return faces_[face].strength; }

  // Whether the warp as it stands keeps every pixel's orientation and reads inside the picture.
  bool sound();

  // Triangles to draw, in the picture's pixels (x, y; rows as in memory): where each vertex is
  // drawn and where it reads, before the border fade.
  struct Triangles {
    std::vector<float> drawn;
    std::vector<float> read;
    int vertexCount() const { return static_cast<int>(drawn.size() / 2); }
  };
  // Faces whose neighbourhoods meet, drawn together from their summed displacement (field()):
  // the pixels [x0, x1) x [y0, y1) they may move, and the most they move a pixel on either axis.
  struct Group {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double reach = 0.0;
  };
  struct Drawing {
    std::vector<Triangles> faces;  // one per face drawn on its own
    std::vector<Group> groups;
    bool empty() const { return faces.empty() && groups.empty(); }
  };
  // Resamples a plane of one byte a pixel (rows rowStride bytes apart, top row first) from source
  // into out as the GPU draws the colours: linear filtering, texel centres at + 0.5. Pixels no face
  // moves are copied. For the alpha, which the smoothing's passes do not carry.
  void resamplePlane(const std::uint8_t* source, std::uint8_t* out, std::size_t rowStride) const;
  // What the GPU draws of the warp as it stands (call after makeSound).
  Drawing drawing() const;
  // The faces' summed displacement, before the border fade, at the pixels [x0, x1) x [y0, y1)
  // (source - pixel centre, row by row), and whether any face's mesh covers each pixel.
  void field(int x0, int y0, int x1, int y1, float* dx, float* dy, std::uint8_t* covered) const;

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
  // The rows [y0, y1) of the picture's pixels that any face may change.
  void reach(int* y0, int* y1) const;
  void fill(Band& band, int y0, int y1) const;
  void rasterize(Band& band, const Face& face, int faceIndex) const;
  Mapped mapped(const Band& band, int x, int y) const;
  bool pixelSound(const Mapped& m, int x, int y) const;
  // The bands of kBandRows rows over the faces' reach.
  int coveredBands() const;
  // Calls each(band number, band) for the bands of rows [y0, y1), filled, on several threads at
  // once: each writes only its band's own.
  template <typename Each>
  void eachBand(int y0, int y1, Each&& each) const;
  // Calls visit(band, x, y, mapped) for every pixel a face's mesh covers, band by band, the bands
  // on several threads at once: visit writes only its pixel's or its band's own.
  template <typename Visit>
  void eachCoveredPixel(Visit&& visit) const;
  // Checks every pixel of the faces' reach; marks the faces over the pixels that are not sound.
  bool check();
  // Faces whose boxes meet, in groups whose boxes do not.
  std::vector<std::vector<int>> groups() const;

  int width_;
  int height_;
  double fade_;  // pixels over which a displacement fades to zero at the border
  std::vector<Face> faces_;
};

// drawBitmap's whole-frame mesh (clip positions and texture coordinates as emitMesh writes them,
// over a width x height picture) drawn with the border fade: where the mesh moves the picture near
// its edge by about the fade's band, the fade could fold it there. Checked on a copy of the frame
// at most kSoundnessProxySide long, the mesh's displacement is reduced until it does not; nothing
// changes for a sound mesh. Returns the share of the displacement kept (1: all of it).
inline constexpr int kSoundnessProxySide = 512;
float holdWholeFrameMesh(float* positions, const float* texCoords, int vertexCount, int width, int height);

}  // namespace velmora::photo
