#pragma once

#include "reshape/face_mesh.h"

// The caricature of the landmarks at strength overstateLevel (0 moves nothing, negative reverses):
// completes both point copies, moves livePoints and emits the mesh. The mesh must hold fresh
// landmarks and a positive width and height.
void deformOverstate(FaceMesh& mesh, float overstateLevel);
