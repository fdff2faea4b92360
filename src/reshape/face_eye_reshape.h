#pragma once

#include "reshape/face_mesh.h"

// Slims the face contour by faceLevel and opens the eyes by eyeLevel on the mesh's live points,
// then emits the mesh. The mesh must hold fresh landmarks and a positive width and height.
void reshapeFaceAndEyes(FaceMesh& mesh, float faceLevel, float eyeLevel);
