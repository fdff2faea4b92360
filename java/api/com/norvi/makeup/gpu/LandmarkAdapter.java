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
 *
 * <p>Both give points whose 194-triangle face mesh tiles the picture: no triangle turned over, none
 * overlapping another, none flatter than 1 % of its longest edge, for faces turned up to about 45
 * degrees, tilted at any angle, down to about 15 pixels wide. The far side of a turned face, which
 * trackers fold behind the cheek and the nose, follows the face's visible edge; points that still
 * fold are moved, by at most 0.15 of the face's size. Points beyond that (folded over, collapsed,
 * turned away further) give 190 NaN: no face.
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

  static {
    System.loadLibrary("velmora");
  }

  private LandmarkAdapter() {}

  /**
   * Converts 68 landmarks to the engine's 95, in the engine's native code (the C++ API's {@code
   * velmora::landmarksFrom68}, so both give the same floats).
   *
   * @param xy136 x, y of the 68 points in pixels (origin top-left, y down); at least 136 floats,
   *     only the first 136 are read
   * @return a new array of 190 floats: x, y of the 95 engine points in the same pixel frame; 190
   *     NaN when one of the first 136 floats is not finite, or when the points describe no face
   *     whose mesh can be drawn soundly (see the class comment), which the draw calls take as no
   *     face
   * @throws IllegalArgumentException when the array is null or shorter than 136 floats
   */
  public static float[] from68(float[] xy136) {
    if (xy136 == null || xy136.length < SOURCE_FLOATS) {
      throw new IllegalArgumentException(
          "need " + SOURCE_FLOATS + " floats, got " + (xy136 == null ? "null" : xy136.length));
    }
    return convert68(xy136);
  }

  /**
   * Converts a 468- or 478-point face mesh to the engine's 95 points. The outline, brows, eye rings,
   * nose outline and lip rings are the mesh's own points, resampled by length along its contours
   * where the counts differ; closed eyes and lips are opened to a thin slit, as {@link #from68}
   * does. The irises of a 478-point mesh are not needed and not read. Computed in the engine's
   * native code (the C++ API's {@code velmora::landmarksFromMesh}, so both give the same floats).
   *
   * @param mesh x, y of the mesh points in pixels (origin top-left, y down): exactly 936 or 956
   *     floats
   * @return a new array of 190 floats: x, y of the 95 engine points in the same pixel frame; 190
   *     NaN when the points describe no face whose mesh can be drawn soundly (see the class
   *     comment), which the draw calls take as no face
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
    return convertMesh(mesh);
  }

  // The native adapters, given arrays of a length they accept.
  private static native float[] convert68(float[] xy136);

  private static native float[] convertMesh(float[] mesh);
}
