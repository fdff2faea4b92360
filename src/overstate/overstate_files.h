#pragma once

#include "overstate/point_file.h"
#include "reshape/face_reshaper.h"

// Replaces the reshaper's model (points, triangles, 640 x 480 map) with the one in the file.
// Anything but a complete file leaves the model already loaded in force.
PointFileStatus loadOverstateModelFile(FaceReshaper& reshaper, const char* path, int* linesRead = nullptr);

// Replaces the reshaper's face with the one in the file; anything but a complete file leaves
// no face loaded, so the shape transfer stays off.
PointFileStatus loadOverstateFaceFile(FaceReshaper& reshaper, const char* path, int* linesRead = nullptr);

void clearOverstateFace(FaceReshaper& reshaper);
