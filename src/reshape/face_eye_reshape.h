#pragma once

#include "mesh/face_mesh.h"

namespace velmora::reshape {

// Slims the face contour by faceLevel and opens the eyes by eyeLevel on the mesh's live points,
// then emits the mesh. The mesh must hold fresh landmarks and a positive width and height.
void reshapeFaceAndEyes(mesh::FaceMesh& mesh, float faceLevel, float eyeLevel);

}  // namespace velmora::reshape
