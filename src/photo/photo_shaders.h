#pragma once

namespace velmora::photo {

// Quarter-corner fragment shaders of the still-image path whose taps never leave the corner that
// the reduced passes drew. Texels beyond it were never written (zeros on one driver, stale memory
// on another), so every tap is held at or below the uniform "cornerMax", the texture coordinate
// of the last drawn texel centre. Inside the corner they compute what their unbounded
// counterparts compute, with the same 0.245 clamps.

// Five-tap mean along the horizontal taps of kQuarterHBlurVertexShader.
extern const char kQuarterBlurCornerFragmentShader[];
// Vertical five-tap mean plus keep-weight, ring taps held in the corner; pairs with kVarianceVertexShader.
extern const char kQuarterVarianceCornerFragmentShader[];
// Vertical five-tap mean of the weighted image recombined with the source, every tap held in the
// corner; pairs with kQuarterVBlurVertexShader.
extern const char kQuarterMaskCombineCornerFragmentShader[];

constexpr const char* kCornerMaxUniform = "cornerMax";

}  // namespace velmora::photo
