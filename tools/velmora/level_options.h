#pragma once

// The levels the commands take: their defaults and the ranges they are checked against.

namespace velmora::tool {

struct LevelRange {
  float min;
  float max;
};

// Defaults: clearly visible, not overdone.
inline constexpr float kDefaultSoften = 0.8f;
inline constexpr float kDefaultWhiten = 0.5f;
inline constexpr float kDefaultFace = 0.4f;
inline constexpr float kDefaultEye = 0.4f;
inline constexpr float kDefaultBlurRatio = 0.25f;

// Smoothing and whitening run from off to strong; below 0 they would sharpen and darken
// into artefacts, above 1 they wash the picture out.
inline constexpr LevelRange kBeautyRange = {0.0f, 1.0f};
// The engine's blur-distance scale: its smoothing is strongest at 0 and weakest at 1.
inline constexpr LevelRange kBlurRatioRange = {0.0f, 1.0f};
// Reshape levels (face, eyes, regions, eye bulge, caricature): negative levels reverse an effect.
inline constexpr LevelRange kReshapeRange = {-1.0f, 1.0f};
// The landmark filter's settings, as velmora::LandmarkFilterSettings takes them.
inline constexpr LevelRange kFilterRange = {0.0f, 1.0f};

}  // namespace velmora::tool
