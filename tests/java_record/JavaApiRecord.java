import android.graphics.Bitmap;
import com.norvi.makeup.gpu.LandmarkAdapter;
import com.norvi.makeup.gpu.LandmarkFilter;
import com.norvi.makeup.gpu.NvMakeUpApi;
import com.norvi.makeup.gpu.PhotoSettings;
import com.norvi.makeup.gpu.SkinModel;
import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.FloatBuffer;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import javax.imageio.ImageIO;

/**
 * Calls every native method of the Java API with the bundled portrait (every flag, the level sets,
 * rotations and mirrors, both inputs, the skin models, tiles, bad inputs) and writes one line per
 * call: what it returned, the digest of the picture it made and, after camera calls, the GL state
 * it left. Started by velmora_java_record, which provides the natives below.
 */
public final class JavaApiRecord {
  static native void note(String line);

  static native int cameraTexture(byte[] rgba, int width, int height, boolean oes);

  static native int target(int width, int height);

  static native void appState(int framebuffer);

  static native String readTarget(int framebuffer, int width, int height, String name);

  static native String save(byte[] rgba, String name);

  static native String glState();

  static native void withoutContext(boolean without);

  private static final FloatBuffer QUAD = FloatBuffer.wrap(new float[] {-1, -1, 1, -1, -1, 1, 1, 1});
  private static final FloatBuffer UV = FloatBuffer.wrap(new float[] {0, 0, 1, 0, 0, 1, 1, 1});
  private static final float[] IDENTITY = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  private static final float[][] LEVELS = {
      {0.8f, 0.5f, 0.4f, 0.4f, 0.25f}, {1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}, {0.3f, 0.9f, 0.1f, 0.8f, 1.5f},
      {Float.NaN, 0.5f, Float.POSITIVE_INFINITY, 0.4f, 0.25f}, {-1, -1, -1, -1, -1}};

  private static int call = 0;
  private static byte[] portrait;
  private static int side;
  private static float[] points;

  private JavaApiRecord() {}

  static void record(String what, Object result) {
    note(String.format(Locale.ROOT, "%03d %s -> %s", call++, what, result));
  }

  static String picture() {
    return String.format(Locale.ROOT, "p%03d", call);
  }

  static byte[] rgba(BufferedImage image) {
    int w = image.getWidth(), h = image.getHeight();
    byte[] bytes = new byte[w * h * 4];
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        int argb = image.getRGB(x, y);
        int i = (y * w + x) * 4;
        bytes[i] = (byte) (argb >> 16);
        bytes[i + 1] = (byte) (argb >> 8);
        bytes[i + 2] = (byte) argb;
        bytes[i + 3] = (byte) (argb >>> 24);
      }
    }
    return bytes;
  }

  static Bitmap bitmap(byte[] bytes, int w, int h) {
    Bitmap bitmap = Bitmap.createBitmap(w, h, Bitmap.Config.ARGB_8888);
    bitmap.copyPixelsFromBuffer(ByteBuffer.wrap(bytes));
    return bitmap;
  }

  static String pixels(Bitmap bitmap) {
    byte[] bytes = new byte[bitmap.getByteCount()];
    bitmap.copyPixelsToBuffer(ByteBuffer.wrap(bytes));
    return save(bytes, picture());
  }

  static float[] pairs(Path file) throws IOException {
    List<Float> values = new ArrayList<>();
    for (String line : Files.readAllLines(file)) {
      for (String field : line.trim().split("\\s+")) {
        if (!field.isEmpty()) values.add(Float.parseFloat(field));
      }
    }
    float[] result = new float[values.size()];
    for (int i = 0; i < result.length; ++i) result[i] = values.get(i);
    return result;
  }

  // The floats' bits, so that a last-bit change shows.
  static String floats(float[] values) {
    if (values == null) return "null";
    byte[] bytes = new byte[values.length * 4];
    ByteBuffer.wrap(bytes).asFloatBuffer().put(values);
    int nan = 0;
    for (float v : values) nan += Float.isNaN(v) ? 1 : 0;
    return values.length + " floats " + save(bytes, picture() + ".floats") + (nan > 0 ? " nan " + nan : "");
  }

  interface Landmarks {
    float[] get();
  }

  static void adapter(String what, Landmarks call) {
    try {
      record(what, floats(call.get()));
    } catch (RuntimeException e) {
      record(what, e.toString());
    }
  }

  static float[] withValue(float[] source, int index, float value) {
    float[] copy = source.clone();
    copy[index] = value;
    return copy;
  }

  static float[] scaled(float[] source, float by) {
    float[] copy = source.clone();
    for (int i = 0; i < copy.length; ++i) copy[i] *= by;
    return copy;
  }

  static void landmarkCalls(float[] xy68, float[] mesh478) {
    adapter("from68 portrait", () -> LandmarkAdapter.from68(xy68));
    adapter("from68 null", () -> LandmarkAdapter.from68(null));
    adapter("from68 short", () -> LandmarkAdapter.from68(new float[100]));
    adapter("from68 NaN", () -> LandmarkAdapter.from68(withValue(xy68, 60, Float.NaN)));
    adapter("from68 all zero", () -> LandmarkAdapter.from68(new float[136]));
    adapter("from68 folded (eyes swapped)", () -> {
      float[] swapped = xy68.clone();
      for (int i = 0; i < 136; i += 2) swapped[i] = 2 * 256 - swapped[i];
      return LandmarkAdapter.from68(swapped);
    });
    adapter("fromMesh 478", () -> LandmarkAdapter.fromMesh(mesh478));
    adapter("fromMesh 468", () -> LandmarkAdapter.fromMesh(java.util.Arrays.copyOf(mesh478, 936)));
    adapter("fromMesh 470", () -> LandmarkAdapter.fromMesh(new float[940]));
    adapter("fromMesh infinite", () -> LandmarkAdapter.fromMesh(withValue(mesh478, 7, Float.POSITIVE_INFINITY)));
    adapter("fromMesh null", () -> LandmarkAdapter.fromMesh(null));

    float[][] settings = {{LandmarkFilter.DEFAULT_SETTING, LandmarkFilter.DEFAULT_SETTING}, {0.9f, 0.1f}, {0, 1}};
    for (float[] s : settings) {
      LandmarkFilter filter = new LandmarkFilter(s[0], s[1]);
      for (int frame = 0; frame < 8; ++frame) {
        float[] moving = points.clone();
        for (int i = 0; i < moving.length; ++i) moving[i] += 3.0f * (float) Math.sin(0.7 * frame + 0.3 * i) + frame;
        double seconds = frame == 6 ? 0.1 : frame / 30.0;  // frame 6 goes back in time
        filter.filter(moving, seconds);
        record("filter " + s[0] + "/" + s[1] + " frame " + frame, floats(moving));
      }
      filter.reset();
      float[] again = points.clone();
      filter.filter(again, 1.0);
      record("filter " + s[0] + "/" + s[1] + " after reset", floats(again));
    }
    LandmarkFilter filter = new LandmarkFilter();
    try {
      filter.filter(new float[10], 0);
      record("filter short", "no exception");
    } catch (RuntimeException e) {
      record("filter short", e.toString());
    }
    float[] nan = withValue(points, 3, Float.NaN);
    filter.filter(nan, 0.5);
    record("filter NaN", floats(nan));
  }

  static String levels(float[] l) {
    return String.format(Locale.ROOT, "%s/%s/%s/%s/%s", l[0], l[1], l[2], l[3], l[4]);
  }

  static void frame(String what, int slot, int output, int texture, int rotate, int flipX, int flipY, int flag,
      float[] landmarks, float[] l) {
    appState(0);
    int result = NvMakeUpApi.drawFrame(slot, side, side, rotate, flipX, flipY, side, side, flag, texture, QUAD, UV,
        IDENTITY, landmarks, l[0], l[1], l[2], l[3], l[4]);
    String state = glState();
    record("drawFrame " + what + " flag " + flag + " rotate " + rotate + " flip " + flipX + flipY + " levels "
            + levels(l),
        result + " " + readTarget(output, side, side, picture()) + " | " + state);
  }

  static void cameraCalls(byte[] lookupPixels, Bitmap lookup, Path assets) {
    int slot = NvMakeUpApi.init(lookup, 512, 512);
    record("init", slot);
    int output = target(side, side);
    int oes = cameraTexture(portrait, side, side, true);
    int texture2d = cameraTexture(portrait, side, side, false);
    record("setUseOES slot 1", NvMakeUpApi.setUseOES(slot, 1));
    record("setFrameBuffer slot output", NvMakeUpApi.setFrameBuffer(slot, output));
    for (int flag : new int[] {0, 1, 2, 3, 4, -1, 7}) {
      frame("oes points", slot, output, oes, 0, 0, 0, flag, points, LEVELS[0]);
    }
    for (int flag : new int[] {2, 3}) frame("oes no face", slot, output, oes, 0, 0, 0, flag, null, LEVELS[0]);
    for (float[] l : LEVELS) frame("oes points", slot, output, oes, 0, 0, 0, 3, points, l);
    for (int rotate = 1; rotate < 4; ++rotate) frame("oes", slot, output, oes, rotate, 0, 0, 3, points, LEVELS[0]);
    frame("oes", slot, output, oes, 0, 1, 0, 3, points, LEVELS[0]);
    frame("oes", slot, output, oes, 0, 0, 1, 3, points, LEVELS[0]);
    frame("oes", slot, output, oes, 1, 1, 1, 3, points, LEVELS[1]);
    frame("oes NaN point", slot, output, oes, 0, 0, 0, 3, withValue(points, 11, Float.NaN), LEVELS[0]);
    frame("oes short points", slot, output, oes, 0, 0, 0, 3, java.util.Arrays.copyOf(points, 120), LEVELS[0]);
    frame("oes points far outside", slot, output, oes, 0, 0, 0, 3, scaled(points, 40), LEVELS[0]);
    frame("oes points shrunk", slot, output, oes, 0, 0, 0, 3, scaled(points, 0.05f), LEVELS[1]);

    record("setUseOES slot 0", NvMakeUpApi.setUseOES(slot, 0));
    for (int flag = 0; flag < 4; ++flag) frame("2d", slot, output, texture2d, 0, 0, 0, flag, points, LEVELS[0]);

    // Bad arguments.
    record("drawFrame slot 9", NvMakeUpApi.drawFrame(9, side, side, 0, 0, 0, side, side, 3, texture2d, QUAD, UV,
        IDENTITY, points, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f));
    record("drawFrame slot -1", NvMakeUpApi.drawFrame(-1, side, side, 0, 0, 0, side, side, 3, texture2d, QUAD, UV,
        IDENTITY, points, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f));
    int[][] sizes = {{0, side}, {side, -4}, {100000, side}};
    for (int[] s : sizes) {
      record("drawFrame output " + s[0] + "x" + s[1], NvMakeUpApi.drawFrame(slot, side, side, 0, 0, 0, s[0], s[1], 3,
          texture2d, QUAD, UV, IDENTITY, points, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f));
    }
    record("drawFrame null quad", NvMakeUpApi.drawFrame(slot, side, side, 0, 0, 0, side, side, 3, texture2d, null,
        UV, IDENTITY, points, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f));
    record("drawFrame short uv", NvMakeUpApi.drawFrame(slot, side, side, 0, 0, 0, side, side, 3, texture2d, QUAD,
        FloatBuffer.wrap(new float[6]), IDENTITY, points, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f));
    record("drawFrame short matrix", NvMakeUpApi.drawFrame(slot, side, side, 0, 0, 0, side, side, 3, texture2d, QUAD,
        UV, new float[8], points, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f));
    record("drawFrame null matrix", NvMakeUpApi.drawFrame(slot, side, side, 0, 0, 0, side, side, 3, texture2d, QUAD,
        UV, null, points, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f));
    appState(0);
    record("drawFrame smaller output", NvMakeUpApi.drawFrame(slot, side, side, 0, 0, 0, side / 2, side / 3, 3,
        texture2d, QUAD, UV, IDENTITY, points, 0.8f, 0.5f, 0.4f, 0.4f, 0.25f) + " " + glState());
    record("drawFrame smaller output picture", readTarget(output, side / 2, side / 3, picture()));

    // drawFrameV2 without and with the overstate model and face.
    float[][] v2 = {{0.8f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.25f}, {1, 1, 1, 1, 1, 1, 1, 1},
        {0.5f, 0.5f, -1, 0, 0.3f, -0.6f, 0, 0.25f}};
    String overstate = assets.resolve("overstate").toString();
    for (int pass = 0; pass < 3; ++pass) {
      if (pass == 1) {
        record("loadOverstateModel", NvMakeUpApi.loadOverstateModel(overstate + "/model.txt"));
        NvMakeUpApi.setOverstateFace(overstate + "/face_long.txt");
        record("setOverstateFace face_long", "void");
      } else if (pass == 2) {
        NvMakeUpApi.setOverstateFace(null);
        record("setOverstateFace null", "void");
      }
      for (float[] l : v2) {
        for (float[] p : new float[][] {points, null}) {
          appState(0);
          int result = NvMakeUpApi.drawFrameV2(slot, side, side, 0, 0, 0, side, side, texture2d, QUAD, UV, IDENTITY,
              p, l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7]);
          String state = glState();
          record("drawFrameV2 pass " + pass + (p == null ? " no face " : " ") + java.util.Arrays.toString(l),
              result + " " + readTarget(output, side, side, picture()) + " | " + state);
        }
      }
    }
    NvMakeUpApi.setOverstateFace(overstate + "/face_wide_eyes.txt");
    record("setOverstateFace face_wide_eyes", "void");
    appState(0);
    record("drawFrameV2 wide eyes", NvMakeUpApi.drawFrameV2(slot, side, side, 1, 1, 0, side, side, texture2d, QUAD,
        UV, IDENTITY, points, 0.8f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.25f) + " "
            + readTarget(output, side, side, picture()));

    for (int flag : new int[] {0, 1, 2, 3, 9}) {
      for (float level : new float[] {0.5f, 1.0f, -0.7f}) {
        appState(0);
        int result = NvMakeUpApi.drawOverstateFrame(slot, side, side, 0, 0, 0, side, side, flag, texture2d, QUAD, UV,
            IDENTITY, points, 0.8f, 0.5f, level, 0.25f);
        String state = glState();
        record("drawOverstateFrame flag " + flag + " level " + level,
            result + " " + readTarget(output, side, side, picture()) + " | " + state);
      }
    }
    appState(0);
    record("drawOverstateFrame no face", NvMakeUpApi.drawOverstateFrame(slot, side, side, 0, 0, 0, side, side, 3,
        texture2d, QUAD, UV, IDENTITY, null, 0.8f, 0.5f, 1.0f, 0.25f) + " "
            + readTarget(output, side, side, picture()));

    // Skin models per slot.
    for (int model : new int[] {0, 1, 2, 3, -1}) {
      SkinModel.setSlotModel(slot, 0);  // each case from the classic model, whatever the last did
      record("setSlotModel " + model, SkinModel.setSlotModel(slot, model));
      record("getSlotModel", SkinModel.getSlotModel(slot));
      for (int flag : new int[] {1, 3}) frame("2d model " + model, slot, output, texture2d, 0, 0, 0, flag, points, LEVELS[0]);
    }
    record("setSlotModel 0", SkinModel.setSlotModel(slot, 0));
    record("setSlotModel slot 8", SkinModel.setSlotModel(8, 1));
    record("getSlotModel slot 8", SkinModel.getSlotModel(8));
    record("getSlotModel slot -3", SkinModel.getSlotModel(-3));

    // Output framebuffer 0: the framebuffer the app has bound when it draws.
    int appTarget = target(side, side);
    record("setFrameBuffer slot 0", NvMakeUpApi.setFrameBuffer(slot, 0));
    appState(appTarget);
    int result = NvMakeUpApi.drawFrame(slot, side, side, 0, 0, 0, side, side, 3, texture2d, QUAD, UV, IDENTITY, points,
        0.8f, 0.5f, 0.4f, 0.4f, 0.25f);
    String state = glState();
    record("drawFrame into the app's bound framebuffer", result + " " + readTarget(appTarget, side, side, picture())
            + " | " + state);
    record("default framebuffer after it", readTarget(0, side, side, picture()));
    appState(0);
    record("drawFrame into framebuffer 0", NvMakeUpApi.drawFrame(slot, side, side, 0, 0, 0, side, side, 1, texture2d,
        QUAD, UV, IDENTITY, points, 0.8f, 0.5f, 0.4f, 0.4f, 0.25f) + " " + readTarget(0, side, side, picture()));
    record("setFrameBuffer slot -1", NvMakeUpApi.setFrameBuffer(-1, output));
    record("setFrameBuffer slot 7", NvMakeUpApi.setFrameBuffer(7, output));
    record("setUseOES slot -1", NvMakeUpApi.setUseOES(-1, 1));
    record("setUseOES slot 7", NvMakeUpApi.setUseOES(7, 1));

    // Slots: ten at most, and none taken on a refusal.
    List<Integer> slots = new ArrayList<>();
    for (int i = 0; i < 10; ++i) {
      int more = NvMakeUpApi.init(lookup, 512, 512);
      record("init more " + i, more);
      if (more >= 0) slots.add(more);
    }
    for (int more : slots) record("release " + more, NvMakeUpApi.release(more));
    withoutContext(true);
    int orphan = NvMakeUpApi.init(lookup, 512, 512);
    withoutContext(false);
    record("init without a current context", orphan);
    record("release the context-less slot", orphan >= 0 ? NvMakeUpApi.release(orphan) : "no slot");
    record("init null", NvMakeUpApi.init(null, 512, 512));
    record("init claimed larger", NvMakeUpApi.init(lookup, 1024, 1024));
    record("init claimed smaller", NvMakeUpApi.init(lookup, 256, 256));
    record("init 256 lookup", NvMakeUpApi.init(bitmap(new byte[256 * 256 * 4], 256, 256), 256, 256));
    Bitmap rgb565 = Bitmap.createBitmap(512, 512, Bitmap.Config.RGB_565);
    record("init RGB_565", NvMakeUpApi.init(rgb565, 512, 512));
    Bitmap recycled = bitmap(lookupPixels, 512, 512);
    recycled.recycle();
    record("init recycled", NvMakeUpApi.init(recycled, 512, 512));
    record("release slot", NvMakeUpApi.release(slot));
    record("release slot 42", NvMakeUpApi.release(42));
    record("release slot -1", NvMakeUpApi.release(-1));
    record("drawFrame released slot", NvMakeUpApi.drawFrame(slot, side, side, 0, 0, 0, side, side, 3, texture2d, QUAD,
        UV, IDENTITY, points, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f));
  }

  static void photo(String what, int flag, int flipX, int pointFlipX, int pointFlipY, float[] landmarks, float[] l) {
    Bitmap bitmap = bitmap(portrait, side, side);
    int result = NvMakeUpApi.drawBitmap(bitmap, side, side, flag, flipX, pointFlipX, pointFlipY, landmarks, l[0], l[1],
        l[2], l[3], l[4]);
    record("drawBitmap " + what + " flag " + flag + " flips " + flipX + pointFlipX + pointFlipY + " levels "
            + levels(l),
        result + " " + pixels(bitmap));
  }

  static void photoCalls(Bitmap lookup) {
    for (int flag : new int[] {0, 1, 2, 3, 4, -1}) photo("points", flag, 0, 0, 1, points, LEVELS[0]);
    for (float[] l : LEVELS) photo("points", 3, 0, 0, 1, points, l);
    photo("no face", 3, 0, 0, 1, null, LEVELS[0]);
    photo("no face", 2, 0, 0, 1, null, LEVELS[0]);
    int[][] flips = {{0, 0, 0}, {1, 1, 1}, {1, 0, 1}, {0, 1, 0}, {2, 0, 1}};
    for (int[] f : flips) photo("points", 3, f[0], f[1], f[2], points, LEVELS[0]);
    photo("NaN point", 3, 0, 0, 1, withValue(points, 40, Float.NaN), LEVELS[0]);
    photo("short points", 3, 0, 0, 1, java.util.Arrays.copyOf(points, 100), LEVELS[0]);
    photo("points far outside", 3, 0, 0, 1, scaled(points, 40), LEVELS[1]);

    Bitmap bitmap = bitmap(portrait, side, side);
    record("drawBitmap landmarks in a frame twice the size", NvMakeUpApi.drawBitmap(bitmap, 2 * side, 2 * side, 3, 0,
        0, 1, scaled(points, 2), 0.8f, 0.5f, 0.4f, 0.4f, 0.25f) + " " + pixels(bitmap));
    bitmap = bitmap(portrait, side, side);
    record("drawBitmap frame 0 x 0", NvMakeUpApi.drawBitmap(bitmap, 0, 0, 3, 0, 0, 1, points, 0.8f, 0.5f, 0.4f, 0.4f,
        0.25f) + " " + pixels(bitmap));
    for (int model : new int[] {0, 1, 2, 7, -1}) {
      for (int flag : new int[] {1, 3}) {
        bitmap = bitmap(portrait, side, side);
        record("SkinModel.drawBitmap model " + model + " flag " + flag, SkinModel.drawBitmap(bitmap, side, side, flag,
            0, 0, 1, points, 0.8f, 0.5f, 0.4f, 0.4f, 0.25f, model) + " " + pixels(bitmap));
      }
    }

    // Tiles: a budget that a 512 x 512 photo does not fit in one piece.
    record("getMemoryBudget", PhotoSettings.getMemoryBudget());
    for (long budget : new long[] {-1, 0, 1, 6_000_000}) {
      record("setMemoryBudget " + budget, PhotoSettings.setMemoryBudget(budget));
      record("getMemoryBudget", PhotoSettings.getMemoryBudget());
    }
    photo("tiled", 3, 0, 0, 1, points, LEVELS[0]);
    photo("tiled", 1, 0, 0, 1, points, LEVELS[0]);
    record("setMemoryBudget 0", PhotoSettings.setMemoryBudget(0));

    // Odd pictures.
    for (int[] size : new int[][] {{1, 1}, {7, 3}, {1, 600}}) {
      byte[] small = new byte[size[0] * size[1] * 4];
      for (int i = 0; i < small.length; ++i) small[i] = (byte) (i * 37);
      bitmap = bitmap(small, size[0], size[1]);
      record("drawBitmap " + size[0] + "x" + size[1], NvMakeUpApi.drawBitmap(bitmap, size[0], size[1], 3, 0, 0, 1,
          null, 0.8f, 0.5f, 0.4f, 0.4f, 0.25f) + " " + pixels(bitmap));
    }
    Bitmap padded = Bitmap.hostOnlyCreatePaddedBitmap(side, side, side * 4 + 64);
    byte[] paddedRows = new byte[padded.getByteCount()];
    for (int y = 0; y < side; ++y) System.arraycopy(portrait, y * side * 4, paddedRows, y * padded.getRowBytes(), side * 4);
    padded.copyPixelsFromBuffer(ByteBuffer.wrap(paddedRows));
    record("drawBitmap padded rows", NvMakeUpApi.drawBitmap(padded, side, side, 3, 0, 0, 1, points, 0.8f, 0.5f, 0.4f,
        0.4f, 0.25f) + " " + pixels(padded));
    record("drawBitmap null", NvMakeUpApi.drawBitmap(null, side, side, 3, 0, 0, 1, points, 0.8f, 0.5f, 0.4f, 0.4f,
        0.25f));
    Bitmap rgb565 = Bitmap.createBitmap(side, side, Bitmap.Config.RGB_565);
    record("drawBitmap RGB_565", NvMakeUpApi.drawBitmap(rgb565, side, side, 3, 0, 0, 1, points, 0.8f, 0.5f, 0.4f,
        0.4f, 0.25f));
    Bitmap recycled = bitmap(portrait, side, side);
    recycled.recycle();
    record("drawBitmap recycled", NvMakeUpApi.drawBitmap(recycled, side, side, 3, 0, 0, 1, points, 0.8f, 0.5f, 0.4f,
        0.4f, 0.25f));
  }

  static void overstateFiles(Path assets) throws IOException {
    Path dir = Files.createTempDirectory("velmora-record");
    Path shortFile = dir.resolve("short.txt");
    Files.writeString(shortFile, "1 2\n3 4\n5 6\n");
    Path nanFile = dir.resolve("nan.txt");
    List<String> lines = Files.readAllLines(assets.resolve("overstate/model.txt"));
    lines.set(40, "nan 3");
    Files.write(nanFile, lines);
    String[] paths = {null, dir.resolve("missing.txt").toString(), dir.toString(), "a\0b", shortFile.toString(),
        nanFile.toString(), "/dev/null"};
    String[] names = {"null", "missing", "directory", "NUL", "short", "NaN", "/dev/null"};
    for (int i = 0; i < paths.length; ++i) {
      record("loadOverstateModel " + names[i], NvMakeUpApi.loadOverstateModel(paths[i]));
      NvMakeUpApi.setOverstateFace(paths[i]);
      record("setOverstateFace " + names[i], "void");
    }
    for (File f : dir.toFile().listFiles()) f.delete();
    dir.toFile().delete();
  }

  public static void run(String assetsDir, String dataDir) throws IOException {
    Path assets = Path.of(assetsDir);
    record("getVersion", NvMakeUpApi.getVersion());
    BufferedImage image = ImageIO.read(assets.resolve("portrait.png").toFile());
    side = image.getWidth();
    portrait = rgba(image);
    byte[] lookupPixels = rgba(ImageIO.read(assets.resolve("lut/whitening.png").toFile()));
    Bitmap lookup = bitmap(lookupPixels, 512, 512);
    float[] xy68 = pairs(assets.resolve("portrait.ibug68.txt"));
    points = LandmarkAdapter.from68(xy68);
    float[] mesh478 = pairs(Path.of(dataDir, "awkward", "jesper_close_up.mesh478.txt"));

    Bitmap before = bitmap(portrait, side, side);
    record("drawBitmap before init", NvMakeUpApi.drawBitmap(before, side, side, 3, 0, 0, 1, points, 0.8f, 0.5f, 0.4f,
        0.4f, 0.25f) + " " + pixels(before));
    landmarkCalls(xy68, mesh478);
    cameraCalls(lookupPixels, lookup, assets);
    record("init for photos", NvMakeUpApi.init(lookup, 512, 512));
    photoCalls(lookup);
    overstateFiles(assets);

    NvMakeUpApi.setLogable(false);
    record("setLogable false", "void");
    record("drawFrame slot 9 quiet", NvMakeUpApi.drawFrame(9, side, side, 0, 0, 0, side, side, 3, 0, QUAD, UV,
        IDENTITY, points, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f));
    record("loadOverstateModel missing quiet", NvMakeUpApi.loadOverstateModel("/nonexistent/model.txt"));
    NvMakeUpApi.setLogable(true);
    record("setLogable true", "void");
    record("drawFrame slot 9 logged", NvMakeUpApi.drawFrame(9, side, side, 0, 0, 0, side, side, 3, 0, QUAD, UV,
        IDENTITY, points, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f));
    for (int i = 0; i < 10; ++i) record("release " + i, NvMakeUpApi.release(i));
    Bitmap after = bitmap(portrait, side, side);
    record("drawBitmap after release", NvMakeUpApi.drawBitmap(after, side, side, 3, 0, 0, 1, points, 0.8f, 0.5f, 0.4f,
        0.4f, 0.25f) + " " + pixels(after));
    record("end", "done");
  }
}
