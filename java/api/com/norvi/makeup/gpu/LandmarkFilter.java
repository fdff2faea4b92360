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

  // Smoothing 0..1 sets the cut-off for a still face from STILL_CUTOFF_AT_ZERO_HZ down to
  // STILL_CUTOFF_AT_ONE_HZ, evenly on a log scale; 0 itself passes points through unchanged.
  private static final double STILL_CUTOFF_AT_ZERO_HZ = 30.0;
  private static final double STILL_CUTOFF_AT_ONE_HZ = 0.1;
  // Responsiveness 0..1 sets how much each face size per second of speed raises the cut-off, from
  // SPEED_GAIN_AT_ZERO up to SPEED_GAIN_AT_ONE, evenly on a log scale; 0 itself leaves it fixed.
  private static final double SPEED_GAIN_AT_ZERO = 0.1;
  private static final double SPEED_GAIN_AT_ONE = 20.0;
  // The speed itself is smoothed at this cut-off, so that one noisy frame does not open the filter.
  private static final double SPEED_CUTOFF_HZ = 1.0;
  // Eye rings, whose centres give the face's size.
  private static final int LEFT_EYE_FIRST = 39;
  private static final int RIGHT_EYE_FIRST = 51;
  private static final int EYE_RING_POINTS = 12;
  private static final double MIN_FACE_SIZE = 1.0;
  private static final int POINTS = LandmarkAdapter.ENGINE_FLOATS / 2;

  private final double smoothing;
  private final double responsiveness;
  private final double[] filtered = new double[LandmarkAdapter.ENGINE_FLOATS];
  private boolean started;
  private double lastSeconds;
  private double speed;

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
    this.smoothing = clamp01(smoothing);
    this.responsiveness = clamp01(responsiveness);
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
    if (!allFinite(points) || !Double.isFinite(seconds)) {
      reset();
      return;
    }
    if (!started || !(seconds > lastSeconds) || smoothing == 0.0) {
      started = true;
      lastSeconds = seconds;
      speed = 0;
      for (int i = 0; i < filtered.length; ++i) {
        filtered[i] = points[i];
      }
      return;
    }
    double dt = seconds - lastSeconds;
    lastSeconds = seconds;

    // The face's speed: how far its points moved together (their mean shift), in face sizes.
    double shiftX = 0;
    double shiftY = 0;
    for (int i = 0; i < POINTS; ++i) {
      shiftX += points[2 * i] - filtered[2 * i];
      shiftY += points[2 * i + 1] - filtered[2 * i + 1];
    }
    double rawSpeed = Math.hypot(shiftX / POINTS, shiftY / POINTS) / faceSize(points) / dt;
    speed += blend(SPEED_CUTOFF_HZ, dt) * (rawSpeed - speed);

    double stillCutoff = logBetween(STILL_CUTOFF_AT_ZERO_HZ, STILL_CUTOFF_AT_ONE_HZ, smoothing);
    double gain = responsiveness == 0.0 ? 0.0 : logBetween(SPEED_GAIN_AT_ZERO, SPEED_GAIN_AT_ONE, responsiveness);
    double share = blend(stillCutoff + gain * speed, dt);
    for (int i = 0; i < filtered.length; ++i) {
      filtered[i] += share * (points[i] - filtered[i]);
      points[i] = (float) filtered[i];
    }
  }

  /** Forgets the past frames (a new face, a cut in the video). */
  public void reset() {
    started = false;
    lastSeconds = 0;
    speed = 0;
    java.util.Arrays.fill(filtered, 0.0);
  }

  // Share of the way a first-order low-pass moves towards a new value after dt seconds.
  private static double blend(double cutoffHz, double dt) {
    double tau = 1.0 / (2.0 * Math.PI * cutoffHz);
    return 1.0 / (1.0 + tau / dt);
  }

  private static double logBetween(double atZero, double atOne, double share) {
    return atZero * Math.pow(atOne / atZero, share);
  }

  private static double clamp01(float v) {
    return Float.isFinite(v) ? (v < 0.0f ? 0.0 : v > 1.0f ? 1.0 : v) : 0.0;
  }

  private static boolean allFinite(float[] points) {
    for (int i = 0; i < LandmarkAdapter.ENGINE_FLOATS; ++i) {
      if (!Float.isFinite(points[i])) {
        return false;
      }
    }
    return true;
  }

  private static double faceSize(float[] p) {
    double lx = 0;
    double ly = 0;
    double rx = 0;
    double ry = 0;
    for (int k = 0; k < EYE_RING_POINTS; ++k) {
      lx += p[2 * (LEFT_EYE_FIRST + k)];
      ly += p[2 * (LEFT_EYE_FIRST + k) + 1];
      rx += p[2 * (RIGHT_EYE_FIRST + k)];
      ry += p[2 * (RIGHT_EYE_FIRST + k) + 1];
    }
    double d = Math.hypot((rx - lx) / EYE_RING_POINTS, (ry - ly) / EYE_RING_POINTS);
    return d > MIN_FACE_SIZE ? d : MIN_FACE_SIZE;
  }
}
