package com.norvi.makeup.gpu;

import android.graphics.Bitmap;

/**
 * The choice of how the skin smoothing decides what is skin, per camera slot and per still
 * picture. {@link #CLASSIC}, the default, is the engine's fixed colour model; {@link #ADAPTIVE}
 * centres the skin likelihood on the face's own skin colour, measured between the landmarks (or,
 * without landmarks, on a model that covers every skin tone), so that light, dark, ruddy and
 * tanned skin are smoothed alike while hair, lips, clothes and background get no more smoothing
 * than with the classic model. {@link #FACE_AWARE} is the adaptive model with the face's features
 * in view: it holds the smoothing back over the eyes and lashes, brows, lips and teeth and the
 * nostrils (shapes drawn from the landmarks), smooths skin only within a few face sizes of the
 * face (neck and hands, not a skin-coloured wall), and takes its blur distances from the face's
 * size rather than the picture's, so that small and large faces are smoothed alike.
 *
 * <p>The methods follow the rules of {@link NvMakeUpApi}: one thread at a time; the slot methods
 * on the slot's GL thread.
 */
public final class SkinModel {
  /** The fixed colour model (the default). */
  public static final int CLASSIC = 0;
  /** The model that follows the face. */
  public static final int ADAPTIVE = 1;
  /** The adaptive model that also keeps the face's features sharp and follows the face's size. */
  public static final int FACE_AWARE = 2;

  static {
    System.loadLibrary("velmora");
  }

  private SkinModel() {}

  /**
   * Chooses the skin model of a camera slot for its later draw calls. With {@link #ADAPTIVE},
   * the landmarks of {@code drawFrame}, {@code drawFrameV2} and {@code drawOverstateFrame} are
   * also read for flag 1; so they are with {@link #FACE_AWARE}.
   *
   * @param handle slot from {@link NvMakeUpApi#init}
   * @param model {@link #CLASSIC}, {@link #ADAPTIVE} or {@link #FACE_AWARE}
   * @return 0; -1 for a negative handle or an unknown model; -2 for a handle that names no slot
   */
  public static native int setSlotModel(int handle, int model);

  /**
   * @param handle slot from {@link NvMakeUpApi#init}
   * @return the slot's model; -1 for a negative handle; -2 for a handle that names no slot
   */
  public static native int getSlotModel(int handle);

  /**
   * {@link NvMakeUpApi#drawBitmap} with a skin model: with {@link #ADAPTIVE} or {@link
   * #FACE_AWARE} and landmarks the face's skin colour is measured on the picture, for every flag.
   *
   * @param model {@link #CLASSIC}, {@link #ADAPTIVE} or {@link #FACE_AWARE}
   * @return the codes of {@link NvMakeUpApi#drawBitmap}; -1 also for an unknown model (the
   *     Bitmap is untouched)
   */
  public static native int drawBitmap(Bitmap bitmap, int width, int height, int flag, int flipX,
      int pointFlipX, int pointFlipY, float[] jPoints, float softLevel, float whiteLevel,
      float faceLevel, float eyeLevel, float ratioLevel, int model);
}
