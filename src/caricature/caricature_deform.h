#pragma once

#include "mesh/face_mesh.h"

namespace velmora::caricature {

// The caricature of the landmarks at strength level (0 moves nothing, negative reverses):
// completes both point copies, moves livePoints and emits the mesh. The mesh must hold fresh
// landmarks and a positive width and height.
void deformCaricature(mesh::FaceMesh& mesh, float level);

}  // namespace velmora::caricature
