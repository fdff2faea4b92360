package com.norvi.velmora.cli;

import android.graphics.Bitmap;
import com.norvi.makeup.gpu.NvMakeUpApi;
import java.io.File;
import java.nio.ByteBuffer;
import java.nio.FloatBuffer;

/** What every command shares on the engine side: the lookup image, Bitmaps, the first-pass quad. */
final class EngineCalls {
  /** The lookup image's size: 8 x 8 tiles of 64 x 64 texels. */
  static final int LOOKUP_SIDE = 512;

  // First pass: the full viewport, the texture upright (texture row 0 at window row 0).
  private static final float[] QUAD_POSITIONS = {-1f, -1f, 1f, -1f, -1f, 1f, 1f, 1f};
  private static final float[] QUAD_TEX_COORDS = {0f, 0f, 1f, 0f, 0f, 1f, 1f, 1f};
  private static final float[] IDENTITY = {1f, 0f, 0f, 0f, 0f, 1f, 0f, 0f, 0f, 0f, 1f, 0f, 0f, 0f, 0f, 1f};

  private EngineCalls() {}

  /** The engine logs every draw call; keep the terminal for the tool unless VELMORA_LOG=1 asks for it. */
  static void setLogging() {
    NvMakeUpApi.setLogable("1".equals(System.getenv("VELMORA_LOG")));
  }

  static File assetsDir() {
    return new File(System.getProperty("velmora.assets", "assets"));
  }

  static File asset(String name) {
    return new File(assetsDir(), name);
  }

  /** The --lut file, or the bundled whitening lookup. */
  static RgbaImage lookupImage(Options options) throws CliException {
    File file = options.has("lut") ? new File(options.string("lut", "")) : asset("lut/whitening.png");
    if (!options.has("lut") && !file.isFile()) {
      throw CliException.input("the bundled lookup image " + file + " is missing; pass one with --lut FILE");
    }
    RgbaImage lut = RgbaImage.read(file);
    if (lut.width != LOOKUP_SIDE || lut.height != LOOKUP_SIDE) {
      throw CliException.input("lookup image " + file + " is " + lut.width + "x" + lut.height + "; it must be "
          + LOOKUP_SIDE + "x" + LOOKUP_SIDE + " (8 x 8 tiles of 64 x 64)");
    }
    return lut;
  }

  static Bitmap toBitmap(RgbaImage image) {
    Bitmap bitmap = Bitmap.createBitmap(image.width, image.height, Bitmap.Config.ARGB_8888);
    bitmap.copyPixelsFromBuffer(ByteBuffer.wrap(image.pixels));
    return bitmap;
  }

  static void copyBack(Bitmap bitmap, RgbaImage image) {
    bitmap.copyPixelsToBuffer(ByteBuffer.wrap(image.pixels));
  }

  static FloatBuffer quadPositions() {
    return FloatBuffer.wrap(QUAD_POSITIONS.clone());
  }

  static FloatBuffer quadTexCoords() {
    return FloatBuffer.wrap(QUAD_TEX_COORDS.clone());
  }

  static float[] identityMatrix() {
    return IDENTITY.clone();
  }

  /** Turns a non-zero engine result into an error that names the call and what the code means. */
  static void check(String call, int result) throws CliException {
    if (result >= 0) return;
    String meaning;
    switch (result) {
      case -1:
        meaning = "bad input (no lookup image, an unreadable Bitmap or file, or an empty buffer)";
        break;
      case -2:
        meaning = "no engine slot (all taken or not initialised) or a Bitmap that cannot be locked";
        break;
      case -3:
        meaning = "the offscreen GL context or a GL step failed";
        break;
      case -4:
        meaning = "the picture is larger than this GL can render";
        break;
      case -5:
        meaning = "flag outside 0..3";
        break;
      default:
        meaning = "unexpected result";
    }
    throw new CliException(CliException.ENGINE, call + " returned " + result + ": " + meaning);
  }
}
