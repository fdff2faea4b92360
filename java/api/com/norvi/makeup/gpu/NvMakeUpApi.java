package com.norvi.makeup.gpu;

import android.graphics.Bitmap;
import java.nio.FloatBuffer;

/**
 * The Velmora beauty engine: camera frames are beautified in engine slots on the app's GL
 * thread, still pictures in place on a thread without a GL context of its own.
 *
 * <p>Threads. The camera methods ({@link #init}, {@link #release}, {@link #setFrameBuffer},
 * {@link #setUseOES} and the draw calls) run on a GL thread with the context current in which the
 * slot was made, one call of a slot at a time; slots may live on different GL threads and draw
 * at the same time, and {@code init} and {@code release} may be called from any of them (they
 * take turns). Each camera method leaves the app's GL state as it found it (framebuffer,
 * viewport, program, texture units and bindings, array buffer, vertex attributes, blending and
 * scissor, pixel alignment). {@link #drawBitmap} runs on
 * any thread at any time: several at once, next to the camera calls, and during {@code init} and
 * {@code release}. Each call makes and destroys an offscreen EGL context of its own and keeps the
 * lookup copy it started with, so a {@code release} meanwhile frees that copy only when the call
 * is done; a {@code drawBitmap} that starts after a {@code release} and before the next {@code
 * init} returns -1. {@link #loadOverstateModel} and {@link #setOverstateFace} need no GL context
 * and may run while {@link #drawFrameV2} draws (a frame uses the old model and face or the new).
 *
 * <p>GL errors. The camera methods read off the GL errors pending in the app's context before
 * they start (logging them as the app's) and the errors their own GL calls raise, so that the
 * app finds none of the engine's; a draw whose GL calls failed returns {@link #ERROR_GL}.
 *
 * <p>Landmarks are 95 points, 190 floats x0, y0, x1, y1, ..., in pixels of the camera image
 * after the rotation (width and height exchanged for rotations 1 and 3), origin top left, y
 * down. {@code null} means no face.
 */
public final class NvMakeUpApi {
  /** Success of the methods that return no slot number. */
  public static final int OK = 0;
  /**
   * Bad input: unreadable lookup Bitmap or one smaller than 512 x 512, negative handle, missing
   * buffer or one under 8 floats, an output size that is not positive or beyond the GL limits, a
   * point file that cannot be loaded.
   */
  public static final int ERROR_INPUT = -1;
  /** No free slot, a handle that names no slot, or a still picture that cannot be locked. */
  public static final int ERROR_SLOT = -2;
  /**
   * drawBitmap: the offscreen EGL or GL work failed; the Bitmap is untouched. Camera methods: the
   * engine's own GL calls raised an error (taken off the app's context and logged).
   */
  public static final int ERROR_GL = -3;
  /**
   * drawBitmap: the picture is larger than the GL implementation can render. Draw calls: no GL
   * memory for the slot's pass textures (freed again; the next draw tries anew).
   */
  public static final int ERROR_TOO_LARGE = -4;
  /** drawBitmap: flag outside 0..3. */
  public static final int ERROR_FLAG = -5;
  /** The version string that {@link #getVersion} returns. */
  public static final String VERSION = "0.0.1.0";

  static {
    System.loadLibrary("velmora");
  }

  private NvMakeUpApi() {}

  /**
   * Draws one camera frame into the slot's output with smoothing, whitening and, with
   * landmarks, a slimmer face and larger eyes.
   *
   * @param handle slot from {@link #init}
   * @param inWidth width of the camera image the landmarks are given in
   * @param inHeight height of that image
   * @param rotate quarter turns between camera image and output; 1 and 3 exchange width and
   *     height of the landmark frame
   * @param flipX non-zero mirrors the face mesh horizontally
   * @param flipY non-zero mirrors the face mesh vertically
   * @param outWidth output width in pixels, at least 1 and at most the GL limits of the slot's
   *     context (its largest texture and viewport)
   * @param outHeight output height in pixels, likewise
   * @param flag bit 0 smoothing and whitening, bit 1 face reshape (needs landmarks); other
   *     values than 0..3 draw as 0, a plain copy
   * @param textID camera texture: external OES, or 2D after {@code setUseOES(handle, 0)}
   * @param jVerx clip-space quad of the first pass, 4 (x, y) pairs in strip order (at least 8
   *     floats); at most the first 100 floats are read
   * @param jFrag texture coordinates of that quad, 4 (u, v) pairs (at least 8 floats); at most
   *     100 floats read
   * @param jMatrix 4 x 4 column-major texture matrix (at least 16 floats), used for OES input
   * @param jPoints 190 landmark floats, or null (also treated as no face when shorter or when a
   *     value is not finite, with an error line)
   * @param softLevel skin smoothing strength (any level that is not finite is drawn as 0)
   * @param whiteLevel whitening strength
   * @param faceLevel face slimming strength
   * @param eyeLevel eye enlarging strength
   * @param ratioLevel scale of the blur distances
   * @return 0; -2 for a handle that names no slot; -1 for an output size that is not positive or
   *     beyond the GL limits (nothing is drawn or allocated, the slot keeps its size), a null
   *     buffer or one under 8 floats, or a matrix shorter than 16 floats; -3 when the engine's GL
   *     calls raised an error; -4 when the GL had no memory for the slot's pass textures
   */
  public static native int drawFrame(int handle, int inWidth, int inHeight, int rotate, int flipX,
      int flipY, int outWidth, int outHeight, int flag, int textID, FloatBuffer jVerx,
      FloatBuffer jFrag, float[] jMatrix, float[] jPoints, float softLevel, float whiteLevel,
      float faceLevel, float eyeLevel, float ratioLevel);

  /**
   * Draws one camera frame with smoothing, whitening and a region-by-region face reshape with
   * two eye bulges; with a loaded overstate model and face, the live face takes the loaded
   * face's proportions. Arguments as in {@link #drawFrame}, without {@code flag}.
   *
   * @param slLevel outline width level
   * @param xlLevel face size level
   * @param sbLevel central chain level
   * @param tbLevel lower centre point level
   * @param bulgeEyeLevel eye bulge level
   * @return as {@link #drawFrame}
   */
  public static native int drawFrameV2(int handle, int inWidth, int inHeight, int rotate,
      int flipX, int flipY, int outWidth, int outHeight, int textID, FloatBuffer jVerx,
      FloatBuffer jFrag, float[] jMatrix, float[] jPoints, float softLevel, float whiteLevel,
      float slLevel, float xlLevel, float sbLevel, float tbLevel, float bulgeEyeLevel,
      float ratioLevel);

  /**
   * Draws one camera frame with the caricature deformation of the face. Arguments as in {@link
   * #drawFrame}, with {@code overstateLevel} for the two face levels.
   *
   * @param overstateLevel strength of the deformation
   * @return as {@link #drawFrame}
   */
  public static native int drawOverstateFrame(int handle, int inWidth, int inHeight, int rotate,
      int flipX, int flipY, int outWidth, int outHeight, int flag, int textID, FloatBuffer jVerx,
      FloatBuffer jFrag, float[] jMatrix, float[] jPoints, float softLevel, float whiteLevel,
      float overstateLevel, float ratioLevel);

  /**
   * Chooses the slot's input: an external OES texture (the default) or a 2D texture.
   *
   * @param handle slot from {@link #init}
   * @param useOES non-zero for OES input
   * @return 0; -1 for a negative handle; -2 for a handle that names no slot
   */
  public static native int setUseOES(int handle, int useOES);

  /**
   * Frees the slot and the engine's copy of the lookup image (the still-picture path needs a
   * new {@link #init} afterwards; a {@link #drawBitmap} running meanwhile finishes with the copy
   * it took). If one of the slot's programs is current, none is current afterwards.
   *
   * @param index slot to free; a handle that names no slot frees only the lookup copy
   * @return always 0
   */
  public static native int release(int index);

  /**
   * Makes a camera slot on the current GL context with the given whitening lookup image.
   *
   * @param filterBitmap 512 x 512 ARGB_8888 lookup image
   * @param width the Bitmap's width, at least 512
   * @param height the Bitmap's height, at least 512
   * @return the slot number 0..9; -2 when all ten slots are taken; -1 when the Bitmap cannot be
   *     read (null, recycled, not ARGB_8888, or smaller than width x height) or width x height
   *     cannot hold the 512 x 512 table; -3 when no GL context is current, the context cannot
   *     build the slot's programs, or the GL refused the slot's objects (a lookup wider than its
   *     texture limit); no slot is taken on an error
   */
  public static native int init(Bitmap filterBitmap, int width, int height);

  /**
   * Beautifies an ARGB_8888 Bitmap in place on the calling thread, on a private offscreen
   * context; needs the lookup copy made by {@link #init}. Safe on any thread at any time, also
   * several at once and during {@code init} or {@code release} (see the class); a GL context the
   * thread had current is made current again afterwards.
   *
   * @param bitmap the picture, changed in place
   * @param width width of the frame the landmarks are given in (usually the Bitmap's)
   * @param height height of that frame
   * @param flag 0 copy, 1 smoothing and whitening, 2 face reshape, 3 both; 2 and 3 without
   *     landmarks act as 0 and 1
   * @param flipX 1 mirrors the picture left to right; any other value does not
   * @param pointFlipX non-zero: landmark x runs against the picture's (set it with flipX 1)
   * @param pointFlipY non-zero: landmark y is measured from the top row (set it for landmarks
   *     in the usual image coordinates)
   * @param jPoints 190 landmark floats (95 points, x then y), or null; one that is not finite
   *     makes it no face (error line)
   * @param softLevel skin smoothing strength (any level that is not finite is drawn as 0)
   * @param whiteLevel whitening strength
   * @param faceLevel face slimming strength
   * @param eyeLevel eye enlarging strength
   * @param ratioLevel scale of the blur distances
   * @return 0 done; -1 no lookup copy yet (or one smaller than the lookup size); -2 the Bitmap
   *     cannot be locked (null, recycled, not ARGB_8888); -3 the offscreen EGL/GL work failed;
   *     -4 the picture is larger than the GL implementation can render; -5 flag outside 0..3.
   *     On any non-zero result the Bitmap is left untouched.
   */
  public static native int drawBitmap(Bitmap bitmap, int width, int height, int flag, int flipX,
      int pointFlipX, int pointFlipY, float[] jPoints, float softLevel, float whiteLevel,
      float faceLevel, float eyeLevel, float ratioLevel);

  /**
   * Sets the framebuffer that the last pass of every later draw of the slot renders into.
   *
   * @param handle slot from {@link #init}
   * @param frameBuffer GL framebuffer name; 0 draws into the framebuffer bound when a draw is
   *     called, which stays bound
   * @return 0; -1 for a negative handle; -2 for a handle that names no slot
   */
  public static native int setFrameBuffer(int handle, int frameBuffer);

  /**
   * Loads the overstate model: a text file of 95 lines "x y", one landmark per line, in a
   * 480 x 640 frame. Shared by all slots; needs no GL context. Only regular files are read,
   * opened without waiting (a FIFO or a device is refused at once), and never more than the
   * first 95 lines of at most 4096 bytes each.
   *
   * @param modelFile path of the model file; any characters (it reaches the file system as
   *     UTF-8)
   * @return 0 when loaded; -1 when the path is null or holds a NUL character, or the file cannot
   *     be opened, is not a regular file, holds fewer than 95 lines, a line longer than 4096 bytes
   *     or a number that is not finite (the model loaded before stays in force)
   */
  public static native int loadOverstateModel(String modelFile);

  /**
   * Loads the overstate face point file whose proportions {@link #drawFrameV2} gives the live
   * face.
   *
   * @param overstateFaceFile path of the face file (same format and limits as the model file);
   *     null, or a file that {@link #loadOverstateModel} would refuse, leaves no face loaded (the
   *     transfer is off)
   */
  public static native void setOverstateFace(String overstateFaceFile);

  /**
   * Turns the engine's log messages on (the state at load) or off.
   *
   * @param logable true to log
   */
  public static native void setLogable(boolean logable);

  /** @return the engine version, "0.0.1.0" */
  public static native String getVersion();
}
