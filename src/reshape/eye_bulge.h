#pragma once

#include "beauty/soften_filter.h"

// Bulge centres, radii and aspect ratio of both eyes from the delivered landmarks (190 floats) in a
// width x height frame; the other fields of params are left as they are.
void computeEyeBulge(const float* landmarks, int width, int height, BulgeMeshParams& params);
