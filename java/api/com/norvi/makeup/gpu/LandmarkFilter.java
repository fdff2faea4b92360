package com.norvi.makeup.gpu;

/**
 * Steadies the engine's 95 landmarks across camera frames: strong smoothing while the face is
 * still, little lag while it moves. Each coordinate goes through a low-pass filter whose cut-off
 * rises with the face's speed (the mean shift of its points, in face sizes per second, so that it
 * works alike at any resolution): the One Euro scheme with one speed for the whole face.
 *
 * <p>Optional and off unless used: the draw calls take the landmarks they are given. Filter each
 * frame's landmarks before handing them over, one filter per tracked face, on one thread. The C++
 * API's {@code velmora::LandmarkFilter} is the same filter.
 *
 * <p>Measured on the bundled portrait's points with 1..2 px of noise and a 40 px step at 30
 * frames per second (docs/landmarks-accuracy.md): the default settings leave a quarter of the
 * frame-to-frame jitter and follow the step within 1 px after 3 frames.
 */
public final class LandmarkFilter {
  /** Default of both settings. */
  public static final float DEFAULT_SETTING = 0.5f;

  // What the native filter keeps between frames (its time, the face's speed and the filtered
  // points); all zero is a filter that has seen no frame.
  private static final int STATE_DOUBLES = 3 + LandmarkAdapter.ENGINE_FLOATS;

  static {
    System.loadLibrary("velmora");
  }

  private final float smoothing;
  private final float responsiveness;
  private final double[] state = new double[STATE_DOUBLES];

  /** A filter with both settings at {@link #DEFAULT_SETTING}. */
  public LandmarkFilter() {
    this(DEFAULT_SETTING, DEFAULT_SETTING);
  }

  /**
   * @param smoothing how strongly points are held still while the face is still: 0 not at all
   *     (points pass unchanged), 1 strongest; values outside 0..1 are taken as the nearer end
   * @param responsiveness how quickly points follow a moving face: 0 slowest (a fixed cut-off,
   *     most lag), 1 fastest (least lag, more jitter)
   */
  public LandmarkFilter(float smoothing, float responsiveness) {
    this.smoothing = smoothing;
    this.responsiveness = responsiveness;
  }

  /**
   * Filters one frame's landmarks in place.
   *
   * @param points the 95 landmarks (at least 190 floats; only the first 190 are read and written)
   * @param seconds the frame's time stamp, growing from frame to frame; a frame whose time does
   *     not grow restarts the filter from this frame, as do points or a time that are not finite
   *     (then the filter starts afresh with the next frame)
   * @throws IllegalArgumentException when the array is null or shorter than 190 floats
   */
  public void filter(float[] points, double seconds) {
    if (points == null || points.length < LandmarkAdapter.ENGINE_FLOATS) {
      throw new IllegalArgumentException("need " + LandmarkAdapter.ENGINE_FLOATS + " floats, got "
          + (points == null ? "null" : points.length));
    }
    filterFrame(state, points, seconds, smoothing, responsiveness);
  }

  /** Forgets the past frames (a new face, a cut in the video). */
  public void reset() {
    java.util.Arrays.fill(state, 0.0);
  }

  private static native void filterFrame(double[] state, float[] points, double seconds,
      float smoothing, float responsiveness);
}
