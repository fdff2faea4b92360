package com.norvi.velmora.cli;

/**
 * A headless OpenGL ES 2.0 context, current on the thread that made it, with what an app's GL
 * view and camera give it: frames as external OES textures and an output framebuffer.
 */
final class HostGl implements AutoCloseable {
  static {
    System.loadLibrary("velmora_hostgl");
  }

  private long handle;

  HostGl() {
    handle = nativeCreate();
  }

  /** Uploads one camera frame (RGBA rows, top first) and returns its OES texture name. */
  int uploadFrame(int width, int height, byte[] rgba) {
    return nativeUploadFrame(handle, width, height, rgba);
  }

  /** An output framebuffer of the given size (the same one while the size stays), viewport set to it. */
  int outputTarget(int width, int height) {
    return nativeOutputTarget(handle, width, height);
  }

  /** The output framebuffer's pixels, GL row 0 first. */
  void readOutput(byte[] rgba) {
    nativeReadOutput(handle, rgba);
  }

  void makeCurrent() {
    nativeMakeCurrent(handle);
  }

  void releaseCurrent() {
    nativeReleaseCurrent(handle);
  }

  /** Waits until the GL work queued so far is done. */
  static void finish() {
    nativeFinish();
  }

  @Override
  public void close() {
    if (handle != 0) {
      nativeDestroy(handle);
      handle = 0;
    }
  }

  private static native long nativeCreate();

  private static native void nativeDestroy(long handle);

  private static native void nativeMakeCurrent(long handle);

  private static native void nativeReleaseCurrent(long handle);

  private static native int nativeUploadFrame(long handle, int width, int height, byte[] rgba);

  private static native int nativeOutputTarget(long handle, int width, int height);

  private static native void nativeReadOutput(long handle, byte[] rgba);

  private static native void nativeFinish();
}
