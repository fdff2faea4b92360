package com.norvi.makeup.gpu;

/**
 * Shared by both adapters: closed eyes and lips are opened to a thin slit and inner lip corners
 * kept inside the outer ones, so that no mesh triangle loses its area. The C++ API's
 * feature_openings.cpp does the same operations in the same order; keep the two in step.
 */
final class FeatureOpenings {
  // Fractions of the eye width and the mouth width.
  private static final double MIN_EYE_OPENING = 0.1;
  private static final double MIN_MOUTH_OPENING = 0.04;
  private static final double MIN_LIP_CORNER_INSET = 0.08;

  private FeatureOpenings() {}

  /** Opens the eye ring of 12 at {@code first} along the face's down direction. */
  static void openEye(double downX, double downY, double[] out, int first, double eyeWidth) {
    for (int k = 1; k <= 5; ++k) {
      double t = k / 6.0;
      double opening = MIN_EYE_OPENING * eyeWidth * 4 * t * (1 - t);
      openPair(downX, downY, out, first + k, first + 12 - k, opening);
    }
  }

  /** Keeps the inner lip ring 87..94 open and its corners inside the outer corners 75 and 81. */
  static void openMouth(double downX, double downY, double[] out, double mouthWidth, double centreX,
      double centreY) {
    insetCorner(out, 87, 75, centreX, centreY, MIN_LIP_CORNER_INSET * mouthWidth);
    insetCorner(out, 91, 81, centreX, centreY, MIN_LIP_CORNER_INSET * mouthWidth);
    openPair(downX, downY, out, 88, 94, 0.75 * MIN_MOUTH_OPENING * mouthWidth);
    openPair(downX, downY, out, 89, 93, MIN_MOUTH_OPENING * mouthWidth);
    openPair(downX, downY, out, 90, 92, 0.75 * MIN_MOUTH_OPENING * mouthWidth);
  }

  // Moves an upper and a lower point apart along the down direction until the lower one lies at
  // least `opening` below the upper one.
  private static void openPair(double downX, double downY, double[] out, int upper, int lower,
      double opening) {
    double gap = (out[2 * lower] - out[2 * upper]) * downX
        + (out[2 * lower + 1] - out[2 * upper + 1]) * downY;
    if (gap >= opening) {
      return;
    }
    double half = (opening - gap) / 2;
    out[2 * upper] -= half * downX;
    out[2 * upper + 1] -= half * downY;
    out[2 * lower] += half * downX;
    out[2 * lower + 1] += half * downY;
  }

  private static void insetCorner(double[] out, int inner, int outer, double cx, double cy,
      double inset) {
    double dx = cx - out[2 * outer];
    double dy = cy - out[2 * outer + 1];
    double d = Math.hypot(dx, dy);
    if (d == 0) {
      return;
    }
    dx /= d;
    dy /= d;
    double along = (out[2 * inner] - out[2 * outer]) * dx
        + (out[2 * inner + 1] - out[2 * outer + 1]) * dy;
    if (along >= inset) {
      return;
    }
    out[2 * inner] += (inset - along) * dx;
    out[2 * inner + 1] += (inset - along) * dy;
  }
}
