package com.norvi.makeup.gpu;

/**
 * Maps the face layouts trackers give onto the engine's 95-point layout: the common 68-point
 * layout ({@link #from68}) and the 468-point face mesh of the common mobile face tracker, with or
 * without its two irises ({@link #fromMesh}).
 *
 * <p>The 68-point layout: jaw 0..16 from the image's left to its right, brows 17..21 and
 * 22..26, nose bridge 27..30, nose base 31..35, eyes 36..41 and 42..47, outer lip 48..59, inner
 * lip 60..67. The mesh: the common 468-point topology (irises 468..477 in its 478-point form); its
 * image-left eye is the one with corners 33 and 133. Either feeds {@link NvMakeUpApi}'s landmark
 * arguments once converted.
 *
 * <p>Engine layout (docs/landmarks95.md): 0..18 face outline, image left to right through the
 * chin at 9; 19..28 and 29..38 the brow rings; 39..50 and 51..62 the eye rings; 63..74 the nose
 * outline; 75..86 the outer lip ring; 87..94 the inner lip ring.
 *
 * <p>From 68 points, points the layout lacks are interpolated along smooth curves through its points
 * (outline, brow upper edges, eyelids) or placed by fixed proportions of the face (brow lower
 * edges, nose outline). Closed eyes and lips are opened to a thin slit, because a mesh triangle
 * between two coincident lids would have no area.
 */
public final class LandmarkAdapter {
  /** Floats of a 68-point array: x, y per point. */
  public static final int SOURCE_FLOATS = 136;
  /** Floats of the engine's landmark array: x, y per point. */
  public static final int ENGINE_FLOATS = 190;
  /** Floats of a 468-point face mesh: x, y per point. */
  public static final int MESH_FLOATS = 936;
  /** Floats of a 478-point face mesh (the 468 points and the two irises, 468..477). */
  public static final int MESH_WITH_IRISES_FLOATS = 956;

  // Brow thickness as a fraction of the distance between the eye centres, at most half the
  // gap between the brow and the upper lid.
  private static final double BROW_THICKNESS = 0.09;
  private static final double BROW_MAX_GAP_SHARE = 0.5;
  private static final double MIN_BROW_THICKNESS = 0.02;
  // The nose root lies this far from the inner eye corners towards the inner brow ends.
  private static final double NOSE_ROOT_RISE = 0.4;
  // Half-widths of the nose outline as fractions of half the nose base width.
  private static final double NOSE_ROOT_HALF_WIDTH = 0.45;
  private static final double NOSE_BRIDGE_HALF_WIDTH = 0.5;
  private static final double NOSE_LOWER_BRIDGE_HALF_WIDTH = 0.6;
  private static final double NOSE_WING_OUTSET = 0.3;
  // The wing sits this share of the way from the lower bridge down to the nose base.
  private static final double NOSE_WING_RISE = 0.65;
  private static final double MIN_NOSE_HALF_BASE = 0.05;
  private static final double NOSE_BASE_DROP = 0.1;

  private LandmarkAdapter() {}

  /**
   * Converts 68 landmarks to the engine's 95.
   *
   * @param xy136 x, y of the 68 points in pixels (origin top-left, y down); at least 136 floats,
   *     only the first 136 are read
   * @return a new array of 190 floats: x, y of the 95 engine points in the same pixel frame
   * @throws IllegalArgumentException when the array is null or shorter than 136 floats
   */
  public static float[] from68(float[] xy136) {
    if (xy136 == null || xy136.length < SOURCE_FLOATS) {
      throw new IllegalArgumentException(
          "need " + SOURCE_FLOATS + " floats, got " + (xy136 == null ? "null" : xy136.length));
    }
    Face f = new Face(xy136);
    double[] out = new double[ENGINE_FLOATS];
    outline(f, out);
    brows(f, out);
    eyes(f, out);
    nose(f, out);
    lips(f, out);
    float[] result = new float[ENGINE_FLOATS];
    for (int i = 0; i < ENGINE_FLOATS; ++i) {
      result[i] = (float) out[i];
    }
    return result;
  }

  /**
   * Converts a 468- or 478-point face mesh to the engine's 95 points. The outline, brows, eye rings,
   * nose outline and lip rings are the mesh's own points, resampled by length along its contours
   * where the counts differ; closed eyes and lips are opened to a thin slit, as {@link #from68}
   * does. The irises of a 478-point mesh are not needed and not read. The C++ API's
   * {@code velmora::landmarksFromMesh} gives the same floats.
   *
   * @param mesh x, y of the mesh points in pixels (origin top-left, y down): exactly 936 or 956
   *     floats
   * @return a new array of 190 floats: x, y of the 95 engine points in the same pixel frame
   * @throws IllegalArgumentException when the array is null, of another length, or holds a value
   *     that is not finite
   */
  public static float[] fromMesh(float[] mesh) {
    if (mesh == null || (mesh.length != MESH_FLOATS && mesh.length != MESH_WITH_IRISES_FLOATS)) {
      throw new IllegalArgumentException("need " + MESH_FLOATS + " or " + MESH_WITH_IRISES_FLOATS
          + " floats, got " + (mesh == null ? "null" : mesh.length));
    }
    for (int i = 0; i < MESH_FLOATS; ++i) {
      if (!Float.isFinite(mesh[i])) {
        throw new IllegalArgumentException("mesh float " + i + " is not finite: " + mesh[i]);
      }
    }
    return MeshAdapter.convert(mesh);
  }

  // The 68 source points with a face frame: "across" runs from the image-left eye to the
  // image-right eye, "down" from the eyes towards the mouth.
  private static final class Face {
    final double[] x = new double[68];
    final double[] y = new double[68];
    final double acrossX, acrossY, downX, downY;
    final double eyeDistance;

    Face(float[] xy) {
      for (int i = 0; i < 68; ++i) {
        x[i] = xy[2 * i];
        y[i] = xy[2 * i + 1];
      }
      double lx = mean(36, 41, x), ly = mean(36, 41, y);
      double rx = mean(42, 47, x), ry = mean(42, 47, y);
      double d = Math.hypot(rx - lx, ry - ly);
      eyeDistance = d > 0 ? d : 1.0;
      acrossX = d > 0 ? (rx - lx) / d : 1.0;
      acrossY = d > 0 ? (ry - ly) / d : 0.0;
      downX = -acrossY;
      downY = acrossX;
    }

    private double mean(int first, int last, double[] v) {
      double s = 0;
      for (int i = first; i <= last; ++i) {
        s += v[i];
      }
      return s / (last - first + 1);
    }

    double across(int i) {
      return x[i] * acrossX + y[i] * acrossY;
    }

    double down(int i) {
      return x[i] * downX + y[i] * downY;
    }

    double distance(int a, int b) {
      return Math.hypot(x[a] - x[b], y[a] - y[b]);
    }
  }

  private static void set(double[] out, int i, double x, double y) {
    out[2 * i] = x;
    out[2 * i + 1] = y;
  }

  private static void copy(Face f, double[] out, int engine, int source) {
    set(out, engine, f.x[source], f.y[source]);
  }

  // Point on the Catmull-Rom curve through source points idx[0..n-1] at parameter s in 0..n-1;
  // the ends continue straight.
  private static double[] curve(Face f, int[] idx, double s) {
    int n = idx.length;
    int seg = Math.min((int) Math.floor(s), n - 2);
    double t = s - seg;
    double[] px = new double[4];
    double[] py = new double[4];
    for (int k = 0; k < 4; ++k) {
      int j = seg - 1 + k;
      if (j < 0) {
        px[k] = 2 * f.x[idx[0]] - f.x[idx[1]];
        py[k] = 2 * f.y[idx[0]] - f.y[idx[1]];
      } else if (j >= n) {
        px[k] = 2 * f.x[idx[n - 1]] - f.x[idx[n - 2]];
        py[k] = 2 * f.y[idx[n - 1]] - f.y[idx[n - 2]];
      } else {
        px[k] = f.x[idx[j]];
        py[k] = f.y[idx[j]];
      }
    }
    return new double[] {catmullRom(px, t), catmullRom(py, t)};
  }

  private static double catmullRom(double[] p, double t) {
    double t2 = t * t;
    double t3 = t2 * t;
    return 0.5 * (2 * p[1] + (p[2] - p[0]) * t + (2 * p[0] - 5 * p[1] + 4 * p[2] - p[3]) * t2
        + (3 * p[1] - p[0] - 3 * p[2] + p[3]) * t3);
  }

  private static int[] range(int first, int last) {
    int step = first <= last ? 1 : -1;
    int[] r = new int[Math.abs(last - first) + 1];
    for (int i = 0; i < r.length; ++i) {
      r[i] = first + i * step;
    }
    return r;
  }

  // 19 outline points from the 17 jaw points; the chin stays the middle point.
  private static void outline(Face f, double[] out) {
    int[] jaw = range(0, 16);
    for (int k = 0; k <= 18; ++k) {
      double[] p = curve(f, jaw, 16.0 * k / 18.0);
      set(out, k, p[0], p[1]);
    }
  }

  // Each brow ring: its upper edge follows the 68-point brow line from one end to the other
  // (engine points firstUpper..firstUpper+5), its lower edge comes back below it
  // (firstLower..firstLower+3), thickest in the middle. The brow's middle source point and the
  // upper lid below it set how thick the brow may be.
  private static void brows(Face f, double[] out) {
    brow(f, out, range(17, 21), 19, 25, 19, (f.down(37) + f.down(38)) / 2);
    brow(f, out, range(22, 26), 29, 35, 24, (f.down(43) + f.down(44)) / 2);
  }

  private static void brow(Face f, double[] out, int[] line, int firstUpper, int firstLower,
      int sourceMiddle, double lidDown) {
    double gap = Math.max(lidDown - f.down(sourceMiddle), 0.0);
    double thickness = Math.min(BROW_THICKNESS * f.eyeDistance, BROW_MAX_GAP_SHARE * gap);
    thickness = Math.max(thickness, MIN_BROW_THICKNESS * f.eyeDistance);
    double last = line.length - 1;
    for (int k = 0; k <= 5; ++k) {
      double[] p = curve(f, line, last * k / 5.0);
      set(out, firstUpper + k, p[0], p[1]);
    }
    for (int j = 0; j < 4; ++j) {
      double t = (4 - j) / 5.0;
      double[] p = curve(f, line, last * t);
      double drop = thickness * 4 * t * (1 - t);
      set(out, firstLower + j, p[0] + drop * f.downX, p[1] + drop * f.downY);
    }
  }

  // Eye rings of 12: a corner, five points along the upper lid, the other corner, five back
  // along the lower lid. The 68-point lid points fall on every second ring point.
  private static void eyes(Face f, double[] out) {
    eye(f, out, new int[] {36, 37, 38, 39}, new int[] {39, 40, 41, 36}, 39);
    eye(f, out, new int[] {42, 43, 44, 45}, new int[] {45, 46, 47, 42}, 51);
  }

  private static void eye(Face f, double[] out, int[] upper, int[] lower, int first) {
    copy(f, out, first, upper[0]);
    copy(f, out, first + 6, upper[3]);
    for (int k = 1; k <= 5; ++k) {
      double[] u = curve(f, upper, 0.5 * k);
      set(out, first + k, u[0], u[1]);
      double[] l = curve(f, lower, 0.5 * k);
      set(out, first + 6 + k, l[0], l[1]);
    }
    FeatureOpenings.openEye(f.downX, f.downY, out, first, f.distance(upper[0], upper[3]));
  }

  private static void setInFrame(Face f, double[] out, int i, double across, double down) {
    set(out, i, across * f.acrossX + down * f.downX, across * f.acrossY + down * f.downY);
  }

  // The nose outline 63..74: down the image-left side from the root between the eyes, round the
  // wing and the nostril, and up the other side; symmetric pairs (63, 74) .. (68, 69).
  private static void nose(Face f, double[] out) {
    double halfBase = Math.max(Math.abs(f.across(35) - f.across(31)) / 2,
        MIN_NOSE_HALF_BASE * f.eyeDistance);
    double cornerDown = (f.down(39) + f.down(42)) / 2;
    double browDown = (f.down(21) + f.down(22)) / 2;
    double rootDown = cornerDown + NOSE_ROOT_RISE * (browDown - cornerDown);
    double wingDown = f.down(29) + NOSE_WING_RISE * (f.down(31) + f.down(35) - 2 * f.down(29)) / 2;
    double[][] sides = {
      {f.across(27), rootDown, NOSE_ROOT_HALF_WIDTH},
      {f.across(28), f.down(28), NOSE_BRIDGE_HALF_WIDTH},
      {f.across(29), f.down(29), NOSE_LOWER_BRIDGE_HALF_WIDTH},
    };
    for (int k = 0; k < 3; ++k) {
      double half = sides[k][2] * halfBase;
      setInFrame(f, out, 63 + k, sides[k][0] - half, sides[k][1]);
      setInFrame(f, out, 74 - k, sides[k][0] + half, sides[k][1]);
    }
    setInFrame(f, out, 66, f.across(31) - NOSE_WING_OUTSET * halfBase, wingDown);
    setInFrame(f, out, 71, f.across(35) + NOSE_WING_OUTSET * halfBase, wingDown);
    setInFrame(f, out, 67, f.across(31), f.down(31) + NOSE_BASE_DROP * halfBase);
    setInFrame(f, out, 70, f.across(35), f.down(35) + NOSE_BASE_DROP * halfBase);
    copy(f, out, 68, 32);
    copy(f, out, 69, 34);
  }

  // Outer ring 75..86 is the 68-point outer lip as it stands; the inner ring 87..94 is the inner
  // lip with its corners kept inside the outer corners and a thin opening when the mouth is shut.
  private static void lips(Face f, double[] out) {
    for (int k = 0; k < 12; ++k) {
      copy(f, out, 75 + k, 48 + k);
    }
    for (int k = 0; k < 8; ++k) {
      copy(f, out, 87 + k, 60 + k);
    }
    FeatureOpenings.openMouth(f.downX, f.downY, out, f.distance(48, 54),
        (f.x[62] + f.x[66]) / 2, (f.y[62] + f.y[66]) / 2);
  }
}
