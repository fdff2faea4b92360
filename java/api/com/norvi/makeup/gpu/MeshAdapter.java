package com.norvi.makeup.gpu;

/**
 * The face-mesh half of {@link LandmarkAdapter}: the engine's 95 points from the 468-point mesh.
 * The C++ API's landmarks_from_mesh.cpp does the same operations in the same order; keep the two
 * in step.
 */
final class MeshAdapter {
  // Mesh points. "Image-left" is the eye with corners 33 and 133 (the subject's right eye on an
  // unmirrored picture).
  private static final int CHIN = 152;
  // Silhouette from the image-left temple (at eye height) down to the chin, and from the chin up
  // to the image-right temple.
  private static final int[] OUTLINE_LEFT = {127, 234, 93, 132, 58, 172, 136, 150, 149, 176, 148, CHIN};
  private static final int[] OUTLINE_RIGHT = {CHIN, 377, 400, 378, 379, 365, 397, 288, 361, 323, 454, 356};
  // Brows, upper and lower edge, each from the brow's outer end inwards.
  private static final int[] LEFT_BROW_UPPER = {70, 63, 105, 66, 107};
  private static final int[] LEFT_BROW_LOWER = {46, 53, 52, 65, 55};
  private static final int[] RIGHT_BROW_UPPER = {300, 293, 334, 296, 336};
  private static final int[] RIGHT_BROW_LOWER = {276, 283, 282, 295, 285};
  // Lids, corner to corner: the image-left eye from its outer corner 33, the image-right eye from
  // its inner corner 362.
  private static final int[] LEFT_UPPER_LID = {33, 246, 161, 160, 159, 158, 157, 173, 133};
  private static final int[] LEFT_LOWER_LID = {33, 7, 163, 144, 145, 153, 154, 155, 133};
  private static final int[] RIGHT_UPPER_LID = {362, 398, 384, 385, 386, 387, 388, 466, 263};
  private static final int[] RIGHT_LOWER_LID = {362, 382, 381, 380, 374, 373, 390, 249, 263};
  // Engine points 63..74 (nose outline), 75..86 (outer lip ring), 87..94 (inner lip ring): mesh
  // points that sit where the engine's layout puts them, each pair mirror images in the mesh.
  private static final int[] NOSE = {193, 196, 51, 115, 75, 20, 250, 305, 344, 281, 419, 417};
  private static final int[] OUTER_LIP = {61, 39, 37, 0, 267, 269, 291, 321, 314, 17, 84, 91};
  private static final int[] INNER_LIP = {78, 82, 13, 312, 308, 317, 14, 87};
  private static final int[] LEFT_EYE_CORNERS = {33, 133};
  private static final int[] RIGHT_EYE_CORNERS = {263, 362};
  private static final int[] OUTER_LIP_CORNERS = {61, 291};
  private static final int[] INNER_LIP_MIDDLE = {13, 14};
  // Brow ends: the mesh points of the upper and the lower edge between which each end lies.
  private static final int[] LEFT_BROW_OUTER_END = {70, 46};
  private static final int[] LEFT_BROW_INNER_END = {107, 55};
  private static final int[] RIGHT_BROW_INNER_END = {336, 285};
  private static final int[] RIGHT_BROW_OUTER_END = {300, 276};

  private MeshAdapter() {}

  private static final class Mesh {
    final float[] xy;
    final double acrossX, acrossY, downX, downY;

    Mesh(float[] points) {
      xy = points;
      double lx = (x(LEFT_EYE_CORNERS[0]) + x(LEFT_EYE_CORNERS[1])) / 2;
      double ly = (y(LEFT_EYE_CORNERS[0]) + y(LEFT_EYE_CORNERS[1])) / 2;
      double rx = (x(RIGHT_EYE_CORNERS[0]) + x(RIGHT_EYE_CORNERS[1])) / 2;
      double ry = (y(RIGHT_EYE_CORNERS[0]) + y(RIGHT_EYE_CORNERS[1])) / 2;
      double d = Math.hypot(rx - lx, ry - ly);
      acrossX = d > 0 ? (rx - lx) / d : 1.0;
      acrossY = d > 0 ? (ry - ly) / d : 0.0;
      downX = -acrossY;
      downY = acrossX;
    }

    double x(int i) {
      return xy[2 * i];
    }

    double y(int i) {
      return xy[2 * i + 1];
    }

    double distance(int a, int b) {
      return Math.hypot(x(a) - x(b), y(a) - y(b));
    }
  }

  static float[] convert(float[] points) {
    Mesh m = new Mesh(points);
    double[] out = new double[LandmarkAdapter.ENGINE_FLOATS];
    outline(m, out);
    brows(m, out);
    eye(m, out, LEFT_UPPER_LID, LEFT_LOWER_LID, 39, LEFT_EYE_CORNERS);
    eye(m, out, RIGHT_UPPER_LID, RIGHT_LOWER_LID, 51, RIGHT_EYE_CORNERS);
    noseAndLips(m, out);
    float[] result = new float[LandmarkAdapter.ENGINE_FLOATS];
    for (int i = 0; i < result.length; ++i) {
      result[i] = (float) out[i];
    }
    return result;
  }

  private static void set(double[] out, int i, double[] p) {
    out[2 * i] = p[0];
    out[2 * i + 1] = p[1];
  }

  private static void copy(Mesh m, double[] out, int engine, int source) {
    set(out, engine, new double[] {m.x(source), m.y(source)});
  }

  // The point a share `fraction` (0..1) of the way along the polyline through the mesh points
  // `line`, measured by length.
  private static double[] along(Mesh m, int[] line, double fraction) {
    int n = line.length;
    double total = 0;
    for (int i = 1; i < n; ++i) {
      total += m.distance(line[i - 1], line[i]);
    }
    double remaining = fraction * total;
    for (int i = 1; i < n; ++i) {
      double length = m.distance(line[i - 1], line[i]);
      if (remaining <= length && length > 0) {
        double t = remaining / length;
        return new double[] {m.x(line[i - 1]) + (m.x(line[i]) - m.x(line[i - 1])) * t,
            m.y(line[i - 1]) + (m.y(line[i]) - m.y(line[i - 1])) * t};
      }
      remaining -= length;
    }
    return new double[] {m.x(line[n - 1]), m.y(line[n - 1])};
  }

  private static double[] midpoint(Mesh m, int[] ab) {
    return new double[] {(m.x(ab[0]) + m.x(ab[1])) / 2, (m.y(ab[0]) + m.y(ab[1])) / 2};
  }

  // 0..9 along the image-left half of the silhouette, 9..18 along the image-right half.
  private static void outline(Mesh m, double[] out) {
    for (int k = 0; k <= 9; ++k) {
      set(out, k, along(m, OUTLINE_LEFT, k / 9.0));
      set(out, 9 + k, along(m, OUTLINE_RIGHT, k / 9.0));
    }
  }

  // The image-left brow ring runs from its outer end along the upper edge inwards and back along
  // the lower edge; the image-right ring from its inner end outwards and back. Ends lie between
  // the two edges' ends; each lower point sits under the upper point at the same share of the way.
  private static void brows(Mesh m, double[] out) {
    set(out, 19, midpoint(m, LEFT_BROW_OUTER_END));
    set(out, 24, midpoint(m, LEFT_BROW_INNER_END));
    set(out, 29, midpoint(m, RIGHT_BROW_INNER_END));
    set(out, 34, midpoint(m, RIGHT_BROW_OUTER_END));
    for (int k = 1; k <= 4; ++k) {
      double share = k / 5.0;
      set(out, 19 + k, along(m, LEFT_BROW_UPPER, share));
      set(out, 29 - k, along(m, LEFT_BROW_LOWER, share));
      // The image-right edges are listed from the outer end; this ring starts at the inner end.
      set(out, 29 + k, along(m, RIGHT_BROW_UPPER, 1 - share));
      set(out, 39 - k, along(m, RIGHT_BROW_LOWER, 1 - share));
    }
  }

  // An eye ring of 12 from the lids: corner, five along the upper lid, the other corner, five back
  // along the lower lid, each lower point facing its upper partner.
  private static void eye(Mesh m, double[] out, int[] upper, int[] lower, int first, int[] corners) {
    copy(m, out, first, upper[0]);
    copy(m, out, first + 6, upper[upper.length - 1]);
    for (int k = 1; k <= 5; ++k) {
      set(out, first + k, along(m, upper, k / 6.0));
      set(out, first + 12 - k, along(m, lower, k / 6.0));
    }
    FeatureOpenings.openEye(m.downX, m.downY, out, first, m.distance(corners[0], corners[1]));
  }

  private static void noseAndLips(Mesh m, double[] out) {
    for (int k = 0; k < 12; ++k) {
      copy(m, out, 63 + k, NOSE[k]);
      copy(m, out, 75 + k, OUTER_LIP[k]);
    }
    for (int k = 0; k < 8; ++k) {
      copy(m, out, 87 + k, INNER_LIP[k]);
    }
    FeatureOpenings.openMouth(m.downX, m.downY, out,
        m.distance(OUTER_LIP_CORNERS[0], OUTER_LIP_CORNERS[1]),
        (m.x(INNER_LIP_MIDDLE[0]) + m.x(INNER_LIP_MIDDLE[1])) / 2,
        (m.y(INNER_LIP_MIDDLE[0]) + m.y(INNER_LIP_MIDDLE[1])) / 2);
  }
}
