#pragma once

#include <vector>

#include "image_io.h"

// An independent CPU model of the still-image smoothing and whitening passes, for comparing GPU
// results with the maths. Rows are bitmap rows (top first), which are also the GL rows of every
// pass texture in the offscreen path.
namespace stillmodel {

struct BeautyLevels {
  float soft = 0.0f;
  float white = 0.0f;
  float ratio = 0.45f;
};

// The smoothed and whitened picture (flag 1): every pass quantised to 8 bits as its texture is,
// taps held inside the drawn quarter corner.
testsupport::Image beautyReference(const testsupport::Image& input, const testsupport::Image& lookup,
                                   const BeautyLevels& levels);

// The 512 x 512 lookup table that maps every colour to itself.
testsupport::Image identityLookup();

// The whitening table from the assets, or a brightening table of the same layout when it is absent.
testsupport::Image whiteningLookup();

// A picture mirrored left to right.
testsupport::Image mirrored(const testsupport::Image& image);

struct Difference {
  int maxAbs = 0;        // largest channel difference
  double meanAbs = 0.0;  // mean channel difference
  int pixelsOver = 0;    // pixels with a channel difference above the threshold
};
// Compares the RGB channels (and alpha when withAlpha) of two same-size pictures.
Difference compare(const testsupport::Image& a, const testsupport::Image& b, int threshold, bool withAlpha);

// A picture drawn through a triangle mesh must show, at every pixel well inside a triangle, the
// source at the same barycentric spot of that triangle's texture coordinates. positions are clip
// space (y up = rows up in GL, which are bitmap rows in the offscreen path), texCoords 0..1.
struct MeshWarpCheck {
  int samples = 0;
  int maxAbs = 0;
  double meanAbs = 0.0;
  int samplesOver = 0;  // samples with an RGB difference above the threshold
};
// Pixels closer than borderBand to the picture's border are not checked (where a photo's
// displacement fades towards its fixed edges).
MeshWarpCheck checkMeshWarp(const testsupport::Image& source, const testsupport::Image& out,
                            const float* positions, const float* texCoords, int vertexCount, int threshold,
                            int borderBand = 0);

}  // namespace stillmodel
