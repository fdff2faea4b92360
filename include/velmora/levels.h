#pragma once

/// @file
/// Strength levels of the effects. A level of 0 leaves its effect off; levels are used as given
/// (not clamped), 1 being strong and negative levels reversing an effect. A level that is not
/// finite is taken as 0, with an error line.

namespace velmora {

/// How the smoothing decides what is skin.
enum class SkinModel {
  /// Today's look: a fixed skin colour model.
  kClassic,
  /// A model that follows the face: centred on the skin colour measured between the landmarks
  /// (or, without a face, one that covers every skin tone), so that light, dark, ruddy and tanned
  /// skin are smoothed alike.
  kAdaptive,
  /// The adaptive model with the face's features in view: smoothing held back over the eyes and
  /// lashes, brows, lips and teeth and the nostrils (shapes drawn from the landmarks, with
  /// feathered edges), skin recognised by the face's colour only within a few face sizes of the
  /// face (neck and hands, not a skin-coloured wall behind), and the blur and variance distances
  /// following the face's size (its eye distance) rather than the picture's, each face its own.
  /// Without landmarks it is the adaptive model.
  kFaceAware,
};

/// Skin smoothing and whitening, shared by every draw call.
struct BeautyLevels {
  /// Skin smoothing strength (the Java API's softLevel).
  float soften = 0.0f;
  /// Whitening strength through the lookup image (whiteLevel).
  float whiten = 0.0f;
  /// Scale of the blur distances (ratioLevel); 0 blurs nothing.
  float blurRatio = 0.25f;
  /// What counts as skin.
  SkinModel skinModel = SkinModel::kClassic;
};

/// The face and eye reshape of drawFrame and of photos.
struct FaceEyeLevels {
  /// Slims the face outline (faceLevel); at 1 the jaw narrows by a fifth.
  float face = 0.0f;
  /// Opens the eyes (eyeLevel); at 1 each lid gap grows by half.
  float eye = 0.0f;
};

/// The region reshape of drawRegionFrame.
struct RegionLevels {
  /// Narrows the face outline (slLevel).
  float outline = 0.0f;
  /// Shortens the lower face (xlLevel).
  float faceSize = 0.0f;
  /// Narrows the nose (sbLevel).
  float nose = 0.0f;
  /// Raises the forehead (tbLevel).
  float forehead = 0.0f;
  /// Magnifies both eyes (bulgeEyeLevel).
  float eyeBulge = 0.0f;
};

}  // namespace velmora
