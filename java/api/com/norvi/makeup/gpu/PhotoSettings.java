package com.norvi.makeup.gpu;

/**
 * Settings of {@link NvMakeUpApi#drawBitmap} and {@link SkinModel#drawBitmap} for the whole
 * process.
 *
 * <p>The memory budget is what one call may hold at once beside the Bitmap itself: its GL
 * textures, its own buffers and the GL driver's share. A photo that needs more is processed tile
 * by tile, with the same result within one level; the tiles also keep to the GPU's size limits,
 * so photos of any size a phone takes are processed. The default (160 MiB) keeps a 12 MP photo in
 * one piece. A budget below what the smallest tiles need is allowed: the tiles then take at most
 * an eighth of the budget more than the smallest tiles would.
 */
public final class PhotoSettings {
  static {
    System.loadLibrary("velmora");
  }

  private PhotoSettings() {}

  /**
   * Sets the memory budget of later photo calls; calls running at that moment keep theirs.
   *
   * @param bytes the budget in bytes
   * @return 0; -1 for a negative budget (the budget stays as it was)
   */
  public static native int setMemoryBudget(long bytes);

  /** @return the memory budget of photo calls, in bytes */
  public static native long getMemoryBudget();
}
