import android.graphics.Bitmap;
import com.norvi.makeup.gpu.LandmarkAdapter;
import com.norvi.makeup.gpu.LandmarkFilter;
import com.norvi.makeup.gpu.NvMakeUpApi;
import java.nio.FloatBuffer;

/**
 * The engine's calls in the order an Android camera app makes them from its
 * GLSurfaceView.Renderer, runnable on the desktop: whoever runs it provides the GL thread with its
 * context current, the camera's external OES texture and the view's framebuffer, as GLSurfaceView
 * and SurfaceTexture do on a phone (tests/java_sample runs it through a real JVM).
 */
public final class CameraSequence {
  static final float SOFT = 0.8f;
  static final float WHITE = 0.5f;
  static final float FACE = 0.4f;
  static final float EYE = 0.4f;
  static final float RATIO = 0.25f;
  // Smoothing and whitening, and the face reshape when there are landmarks.
  static final int FLAG = 3;
  // How the camera image lies on the view: the sensor's rotation and mirroring on a phone.
  static final int ROTATE = 0;
  static final int FLIP_X = 0;
  static final int FLIP_Y = 0;

  private final FloatBuffer quad = FloatBuffer.wrap(new float[] {-1, -1, 1, -1, -1, 1, 1, 1});
  private final FloatBuffer texCoords = FloatBuffer.wrap(new float[] {0, 0, 1, 0, 0, 1, 1, 1});
  private final LandmarkFilter filter = new LandmarkFilter();
  private int slot = -1;

  /** onSurfaceCreated: a slot with the lookup image, OES input, drawing into the view's framebuffer. */
  public int onSurfaceCreated(Bitmap lookup, int viewFramebuffer) {
    slot = NvMakeUpApi.init(lookup, lookup.getWidth(), lookup.getHeight());
    if (slot < 0) return slot;
    int result = NvMakeUpApi.setUseOES(slot, 1);
    return result != NvMakeUpApi.OK ? result : NvMakeUpApi.setFrameBuffer(slot, viewFramebuffer);
  }

  /**
   * onDrawFrame, after surfaceTexture.updateTexImage(): the face tracker's 68 points of this frame
   * (or null) become the engine's 95, steadied across frames, and the frame is drawn.
   */
  public int onDrawFrame(int oesTexture, float[] texMatrix, int width, int height, float[] tracker68, double seconds) {
    float[] points = null;
    if (tracker68 != null) {
      points = LandmarkAdapter.from68(tracker68);
      filter.filter(points, seconds);
    } else {
      filter.reset();
    }
    return NvMakeUpApi.drawFrame(slot, width, height, ROTATE, FLIP_X, FLIP_Y, width, height, FLAG, oesTexture, quad,
        texCoords, texMatrix, points, SOFT, WHITE, FACE, EYE, RATIO);
  }

  /** A still photo, in place, on a worker thread while the slot lives (its lookup copy serves photos). */
  public static int beautifyPhoto(Bitmap photo, float[] points68) {
    float[] points = points68 != null ? LandmarkAdapter.from68(points68) : null;
    // Landmarks are measured down from the photo's top row: pointFlipY 1.
    return NvMakeUpApi.drawBitmap(photo, photo.getWidth(), photo.getHeight(), FLAG, 0, 0, 1, points, SOFT, WHITE,
        FACE, EYE, RATIO);
  }

  /** onSurfaceDestroyed, the context still current. */
  public int onSurfaceDestroyed() {
    return NvMakeUpApi.release(slot);
  }
}
