#pragma once

#include <cstddef>
#include <cstdint>

#include "beauty/skin_model.h"

// Results of drawBitmap and renderBitmap.
constexpr int kDrawBitmapDone = 0;
constexpr int kDrawBitmapNoLookup = -1;   // no usable lookup copy from init
constexpr int kDrawBitmapNotLocked = -2;  // the Bitmap could not be locked
constexpr int kDrawBitmapGlFailed = -3;   // EGL or GL failure; the pixels are untouched
constexpr int kDrawBitmapTooLarge = -4;   // larger than the GL implementation renders; untouched
constexpr int kDrawBitmapBadFlag = -5;    // flag outside 0..3; untouched

// Renders the picture through the still-image pass sequence in a private offscreen context and
// writes the result over pixels (rows of width * 4 bytes, rowStride bytes apart, top row first).
// The mesh arrays (582 pairs each) may be null when flag is 0 or 1. On any failure the pixels keep
// their contents and a negative code is returned. adaptiveSkin, when given, replaces the classic
// skin likelihood.
int renderBitmap(uint8_t* pixels, size_t rowStride, const uint8_t* lookupPixels, const float* meshPositions,
                 const float* meshTexCoords, int flipX, int width, int height, int lookupWidth,
                 int lookupHeight, int flag, float softLevel, float whiteLevel, float ratioLevel,
                 const skin::SkinLikelihood* adaptiveSkin = nullptr);
