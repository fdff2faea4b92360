#pragma once

#include "mesh/face_mesh.h"

namespace velmora::reshape {

// Slims the face contour by face and opens the eyes by eye on the mesh's live points,
// then emits the mesh. The mesh must hold fresh landmarks and a positive width and height.
void reshapeFaceAndEyes(mesh::FaceMesh& mesh, float face, float eye);

}  // namespace velmora::reshape
