package com.norvi.velmora.cli;

/** A few pixel operations for the labelled pictures: rectangles, discs, scaled copies. */
final class Paint {
  private Paint() {}

  static void set(RgbaImage image, int x, int y, int rgb) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    int o = image.offset(x, y);
    image.pixels[o] = (byte) (rgb >> 16);
    image.pixels[o + 1] = (byte) (rgb >> 8);
    image.pixels[o + 2] = (byte) rgb;
    image.pixels[o + 3] = (byte) 0xff;
  }

  static void fillRect(RgbaImage image, int x, int y, int w, int h, int rgb) {
    for (int j = y; j < y + h; j++) {
      for (int i = x; i < x + w; i++) set(image, i, j, rgb);
    }
  }

  static void fillDisc(RgbaImage image, double cx, double cy, double radius, int rgb) {
    int x0 = (int) Math.floor(cx - radius);
    int y0 = (int) Math.floor(cy - radius);
    int x1 = (int) Math.ceil(cx + radius);
    int y1 = (int) Math.ceil(cy + radius);
    for (int y = y0; y <= y1; y++) {
      for (int x = x0; x <= x1; x++) {
        double dx = x + 0.5 - cx;
        double dy = y + 0.5 - cy;
        if (dx * dx + dy * dy <= radius * radius) set(image, x, y, rgb);
      }
    }
  }

  /** Bilinear resample of the source rectangle (sx, sy, sw, sh) into a new image of w x h. */
  static RgbaImage resample(RgbaImage src, double sx, double sy, double sw, double sh, int w, int h) {
    RgbaImage out = new RgbaImage(w, h);
    for (int y = 0; y < h; y++) {
      double fy = sy + (y + 0.5) * sh / h - 0.5;
      int y0 = clamp((int) Math.floor(fy), src.height);
      int y1 = clamp(y0 + 1, src.height);
      double ty = fy - Math.floor(fy);
      for (int x = 0; x < w; x++) {
        double fx = sx + (x + 0.5) * sw / w - 0.5;
        int x0 = clamp((int) Math.floor(fx), src.width);
        int x1 = clamp(x0 + 1, src.width);
        double tx = fx - Math.floor(fx);
        int o = out.offset(x, y);
        for (int c = 0; c < 4; c++) {
          double top = (src.pixels[src.offset(x0, y0) + c] & 0xff) * (1 - tx) + (src.pixels[src.offset(x1, y0) + c] & 0xff) * tx;
          double bottom = (src.pixels[src.offset(x0, y1) + c] & 0xff) * (1 - tx) + (src.pixels[src.offset(x1, y1) + c] & 0xff) * tx;
          out.pixels[o + c] = (byte) Math.round(top * (1 - ty) + bottom * ty);
        }
      }
    }
    return out;
  }

  /** Pastes src with its top-left corner at (x, y). */
  static void paste(RgbaImage dst, RgbaImage src, int x, int y) {
    for (int j = 0; j < src.height; j++) {
      int ty = y + j;
      if (ty < 0 || ty >= dst.height) continue;
      for (int i = 0; i < src.width; i++) {
        int tx = x + i;
        if (tx < 0 || tx >= dst.width) continue;
        System.arraycopy(src.pixels, src.offset(i, j), dst.pixels, dst.offset(tx, ty), 4);
      }
    }
  }

  private static int clamp(int v, int size) {
    return Math.max(0, Math.min(size - 1, v));
  }
}
