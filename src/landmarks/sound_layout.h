#pragma once

#include "landmarks/feature_openings.h"

namespace velmora::landmarks {

// The face mesh's triangles, completed either way, must be at least this high over their longest
// edge (the triangles that reach the far corners: turned at least this sine at their face corner).
constexpr double kMinTriangleHeight = 0.01;

// Moves points of a layout, as few and as little as it can, until the 194-triangle mesh over them
// tiles the plane under both completions with no triangle under kMinTriangleHeight (with a margin,
// so that the engine's warps have room). A sound layout is left exactly as it is. False (the
// points as they were) when the layout cannot be mended without moving a point by more than 0.15
// of the face's size: the points then describe no face the mesh can follow (folded, collapsed or
// turned away too far).
bool mendLayout(Points95& points, double faceSize);

// The face's size for mendLayout: the larger of the distance between the eye centres and that
// from their midpoint to the middle of the mouth, which a face turned away does not shorten.
double faceSize(const Points95& points);

// Whether the layout, as the engine gets it (single precision), tiles the plane under both
// completions with every triangle at least kMinTriangleHeight high.
bool layoutIsSound(const Points95& points);

}  // namespace velmora::landmarks
