#pragma once

#include "mesh/face_mesh.h"

namespace velmora::mesh {

// The margin around a face, as a fraction of its size (the longer side of the box that holds its
// 95 landmarks in the face's own frame), within which a confined reshape fades to nothing. 0.6
// keeps the margin's corners (0.85 of the size away) within one face size of the face.
inline constexpr float kFaceMarginFraction = 0.6f;

// Moves the four far points 96..99 of both point copies onto the corners of a rectangle around
// the face, in the face's frame (across from point 0 to point 18, along from the centre towards
// the mouth), kFaceMarginFraction of the face's size outside the box of landmarks 0..94 of
// basePoints (point 95 lies inside the margin). The corners are the same in both copies, so the mesh's
// outline stays put and its displacement fades to zero there; the rows that reach them keep their winding.
// Needs completed points.
void ringWithMargin(FaceMesh& mesh);

}  // namespace velmora::mesh
