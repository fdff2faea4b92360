package com.norvi.velmora.cli;

import android.graphics.Bitmap;
import com.norvi.makeup.gpu.NvMakeUpApi;
import java.nio.FloatBuffer;

/**
 * The camera path as an app's GL thread runs it: a context, init with the lookup Bitmap,
 * setUseOES, setFrameBuffer, one draw call per frame, release.
 *
 * <p>Frames go up turned by half a turn and the draws are told flipX = 1, flipY = 0: in that
 * orientation the mesh's texture coordinates and the eye-bulge centres, which the engine takes
 * as (1 - x / W, 1 - y / H) of the landmarks, both land on the face. The read-back is turned
 * back, so callers see upright pictures and give landmarks in upright pixels.
 */
final class CameraSession implements AutoCloseable {
  static final int FLIP_X = 1;
  static final int FLIP_Y = 0;

  /** One engine draw call on the current frame. */
  interface Draw {
    int call(int slot, int width, int height, int texture, FloatBuffer verx, FloatBuffer frag, float[] matrix,
        float[] points);
  }

  private final HostGl gl;
  private final int slot;
  private final FloatBuffer verx = EngineCalls.quadPositions();
  private final FloatBuffer frag = EngineCalls.quadTexCoords();
  private final float[] matrix = EngineCalls.identityMatrix();
  private int outWidth;
  private int outHeight;
  private long engineNanos;
  private long firstNanos = -1;
  private int drawn;

  CameraSession(RgbaImage lut) throws CliException {
    gl = Gl.open();
    Bitmap lookup = EngineCalls.toBitmap(lut);
    int handle = NvMakeUpApi.init(lookup, lut.width, lut.height);
    lookup.recycle();
    if (handle < 0) {
      gl.close();
      EngineCalls.check("init", handle);
    }
    slot = handle;
    try {
      EngineCalls.check("setUseOES", NvMakeUpApi.setUseOES(slot, 1));
    } catch (CliException e) {
      close();
      throw e;
    }
  }

  /** Draws one upright frame and returns the upright output of the same size. */
  RgbaImage draw(RgbaImage frame, float[] points, String callName, Draw call) throws CliException {
    // Like a view's onSurfaceChanged: a new size gets a new output and viewport.
    int framebuffer = gl.outputTarget(frame.width, frame.height);
    if (frame.width != outWidth || frame.height != outHeight) {
      outWidth = frame.width;
      outHeight = frame.height;
      EngineCalls.check("setFrameBuffer", NvMakeUpApi.setFrameBuffer(slot, framebuffer));
    }
    RgbaImage turned = frame.copy();
    turned.turnHalf();
    int texture = gl.uploadFrame(turned.width, turned.height, turned.pixels);
    HostGl.finish();
    long start = System.nanoTime();
    int result = call.call(slot, frame.width, frame.height, texture, verx, frag, matrix, points);
    // The draw call only queues GL work; it is done when the GL says so.
    HostGl.finish();
    long nanos = System.nanoTime() - start;
    EngineCalls.check(callName, result);
    if (firstNanos < 0) firstNanos = nanos;
    engineNanos += nanos;
    drawn++;
    RgbaImage out = new RgbaImage(outWidth, outHeight);
    gl.readOutput(out.pixels);
    out.turnHalf();
    // A screen shows the output opaque, whatever the last pass wrote into alpha.
    for (int i = 3; i < out.pixels.length; i += 4) out.pixels[i] = (byte) 0xff;
    return out;
  }

  int drawn() {
    return drawn;
  }

  double engineMillis() {
    return engineNanos / 1e6;
  }

  double firstMillis() {
    return firstNanos / 1e6;
  }

  @Override
  public void close() {
    NvMakeUpApi.release(slot);
    gl.close();
  }
}
