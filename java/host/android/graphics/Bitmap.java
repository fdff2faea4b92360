package android.graphics;

import java.nio.Buffer;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.IntBuffer;
import java.nio.ShortBuffer;

/**
 * Desktop stand-in for the part of Android's {@code android.graphics.Bitmap} that apps use with
 * the engine, so the same Java code runs on a device and on a desktop JVM.
 *
 * <p>Pixels live in a direct buffer that the native Bitmap interface locks. {@link
 * Config#ARGB_8888} pixels are 4 bytes R, G, B, A in memory, rows top first.
 */
public final class Bitmap {
  /** Pixel formats; the native format code is what the native Bitmap interface reports. */
  public enum Config {
    ALPHA_8(1, 8),
    RGB_565(2, 4),
    ARGB_8888(4, 1);

    final int bytesPerPixel;
    final int nativeFormat;

    Config(int bytesPerPixel, int nativeFormat) {
      this.bytesPerPixel = bytesPerPixel;
      this.nativeFormat = nativeFormat;
    }
  }

  private final int width;
  private final int height;
  private final int rowBytes;
  private final Config config;
  private ByteBuffer pixels;
  private boolean recycled;
  private int lockCount;

  private Bitmap(int width, int height, int rowBytes, Config config) {
    this.width = width;
    this.height = height;
    this.rowBytes = rowBytes;
    this.config = config;
    this.pixels = ByteBuffer.allocateDirect(rowBytes * height).order(ByteOrder.nativeOrder());
  }

  /** A bitmap of the given size with all pixels zero. */
  public static Bitmap createBitmap(int width, int height, Config config) {
    if (width <= 0 || height <= 0) {
      throw new IllegalArgumentException("width and height must be > 0");
    }
    if (config == null) {
      throw new NullPointerException("config");
    }
    return new Bitmap(width, height, width * config.bytesPerPixel, config);
  }

  /**
   * Host only, not part of Android's API: an ARGB_8888 bitmap whose rows are {@code rowBytes}
   * apart, at least {@code width * 4}, as a device may hand out for padded rows.
   */
  public static Bitmap hostOnlyCreatePaddedBitmap(int width, int height, int rowBytes) {
    if (width <= 0 || height <= 0) {
      throw new IllegalArgumentException("width and height must be > 0");
    }
    if (rowBytes < width * Config.ARGB_8888.bytesPerPixel) {
      throw new IllegalArgumentException("rowBytes must hold a row of pixels");
    }
    return new Bitmap(width, height, rowBytes, Config.ARGB_8888);
  }

  public int getWidth() {
    return width;
  }

  public int getHeight() {
    return height;
  }

  public int getRowBytes() {
    return rowBytes;
  }

  public int getByteCount() {
    return rowBytes * height;
  }

  public Config getConfig() {
    return config;
  }

  public boolean isRecycled() {
    return recycled;
  }

  /** Frees the pixels; a bitmap still locked by native code keeps them until it is unlocked. */
  public void recycle() {
    recycled = true;
    if (lockCount == 0) {
      pixels = null;
    }
  }

  /** Copies getByteCount() bytes (row padding included) from the buffer's position on. */
  public void copyPixelsFromBuffer(Buffer src) {
    checkRecycled("copyPixelsFromBuffer");
    ByteBuffer target = pixels.duplicate().order(ByteOrder.nativeOrder());
    target.clear();
    int byteCount = getByteCount();
    if (src instanceof ByteBuffer) {
      ByteBuffer source = (ByteBuffer) src;
      requireRemaining(source.remaining(), byteCount);
      ByteBuffer slice = source.slice();
      slice.limit(byteCount);
      target.put(slice);
      source.position(source.position() + byteCount);
    } else if (src instanceof IntBuffer) {
      IntBuffer source = (IntBuffer) src;
      requireRemaining(source.remaining() * 4L, byteCount);
      for (int i = 0; i < byteCount / 4; ++i) {
        target.putInt(source.get());
      }
    } else if (src instanceof ShortBuffer) {
      ShortBuffer source = (ShortBuffer) src;
      requireRemaining(source.remaining() * 2L, byteCount);
      for (int i = 0; i < byteCount / 2; ++i) {
        target.putShort(source.get());
      }
    } else {
      throw new RuntimeException("unsupported Buffer subclass");
    }
  }

  /** Copies getByteCount() bytes (row padding included) to the buffer's position on. */
  public void copyPixelsToBuffer(Buffer dst) {
    checkRecycled("copyPixelsToBuffer");
    ByteBuffer source = pixels.duplicate().order(ByteOrder.nativeOrder());
    source.clear();
    int byteCount = getByteCount();
    if (dst instanceof ByteBuffer) {
      ByteBuffer target = (ByteBuffer) dst;
      requireRemaining(target.remaining(), byteCount);
      target.put(source);
    } else if (dst instanceof IntBuffer) {
      IntBuffer target = (IntBuffer) dst;
      requireRemaining(target.remaining() * 4L, byteCount);
      for (int i = 0; i < byteCount / 4; ++i) {
        target.put(source.getInt());
      }
    } else if (dst instanceof ShortBuffer) {
      ShortBuffer target = (ShortBuffer) dst;
      requireRemaining(target.remaining() * 2L, byteCount);
      for (int i = 0; i < byteCount / 2; ++i) {
        target.put(source.getShort());
      }
    } else {
      throw new RuntimeException("unsupported Buffer subclass");
    }
  }

  private void checkRecycled(String what) {
    if (recycled) {
      throw new IllegalStateException("Can't call " + what + "() on a recycled bitmap");
    }
  }

  private static void requireRemaining(long remaining, int byteCount) {
    if (remaining < byteCount) {
      throw new RuntimeException("Buffer not large enough for pixels");
    }
  }

  // Called by the native Bitmap interface only.

  private int nativeFormat() {
    return config.nativeFormat;
  }

  /** The pixel buffer, held until unlock. */
  private ByteBuffer lockPixelsForNative() {
    if (recycled || pixels == null) {
      throw new IllegalStateException("Can't lock the pixels of a recycled bitmap");
    }
    ++lockCount;
    return pixels;
  }

  private boolean unlockPixelsForNative() {
    if (lockCount == 0) {
      return false;
    }
    --lockCount;
    if (lockCount == 0 && recycled) {
      pixels = null;
    }
    return true;
  }
}
