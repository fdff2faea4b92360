package com.norvi.velmora.cli;

import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.util.Locale;
import java.nio.file.Files;
import javax.imageio.IIOImage;
import javax.imageio.ImageIO;
import javax.imageio.ImageWriteParam;
import javax.imageio.ImageWriter;
import javax.imageio.stream.ImageOutputStream;

/** 8-bit RGBA pixels, rows top first: the layout of an ARGB_8888 Bitmap and of a GL upload. */
final class RgbaImage {
  final int width;
  final int height;
  final byte[] pixels;

  RgbaImage(int width, int height) {
    this(width, height, new byte[width * height * 4]);
  }

  RgbaImage(int width, int height, byte[] pixels) {
    this.width = width;
    this.height = height;
    this.pixels = pixels;
  }

  RgbaImage copy() {
    return new RgbaImage(width, height, pixels.clone());
  }

  int offset(int x, int y) {
    return (y * width + x) * 4;
  }

  static RgbaImage read(File file) throws CliException {
    if (!file.isFile()) throw CliException.input("no such file: " + file);
    BufferedImage image;
    try {
      image = ImageIO.read(file);
    } catch (IOException | RuntimeException e) {
      throw CliException.input("cannot read image " + file + ": " + e.getMessage());
    }
    if (image == null) throw CliException.input("not a PNG or JPEG image: " + file);
    return fromBuffered(image);
  }

  static RgbaImage fromBuffered(BufferedImage image) {
    int w = image.getWidth();
    int h = image.getHeight();
    int[] argb = image.getRGB(0, 0, w, h, null, 0, w);
    RgbaImage out = new RgbaImage(w, h);
    for (int i = 0; i < argb.length; i++) {
      int p = argb[i];
      out.pixels[i * 4] = (byte) (p >> 16);
      out.pixels[i * 4 + 1] = (byte) (p >> 8);
      out.pixels[i * 4 + 2] = (byte) p;
      out.pixels[i * 4 + 3] = (byte) (p >>> 24);
    }
    return out;
  }

  BufferedImage toBuffered(boolean alpha) {
    BufferedImage image = new BufferedImage(width, height, alpha ? BufferedImage.TYPE_INT_ARGB : BufferedImage.TYPE_INT_RGB);
    int[] argb = new int[width * height];
    for (int i = 0; i < argb.length; i++) {
      int r = pixels[i * 4] & 0xff;
      int g = pixels[i * 4 + 1] & 0xff;
      int b = pixels[i * 4 + 2] & 0xff;
      int a = alpha ? pixels[i * 4 + 3] & 0xff : 0xff;
      argb[i] = (a << 24) | (r << 16) | (g << 8) | b;
    }
    image.setRGB(0, 0, width, height, argb, 0, width);
    return image;
  }

  /** Writes PNG or JPEG, chosen by the file's extension. */
  void write(File file) throws CliException {
    String name = file.getName().toLowerCase(Locale.ROOT);
    boolean jpeg = name.endsWith(".jpg") || name.endsWith(".jpeg");
    if (!jpeg && !name.endsWith(".png")) {
      throw CliException.usage("output " + file + " must end in .png, .jpg or .jpeg");
    }
    File parent = file.getAbsoluteFile().getParentFile();
    if (parent != null && !parent.isDirectory()) throw CliException.input("no such folder: " + parent);
    try {
      if (jpeg) {
        writeJpeg(file);
      } else if (!ImageIO.write(toBuffered(true), "png", file)) {
        throw CliException.input("no image writer for " + file);
      }
    } catch (IOException e) {
      throw CliException.input("cannot write " + file + ": " + e.getMessage());
    }
  }

  // Photos keep their skin texture at this quality; ImageIO's default (0.75) smears it.
  private static final float JPEG_QUALITY = 0.92f;

  private void writeJpeg(File file) throws IOException, CliException {
    ImageWriter writer = ImageIO.getImageWritersByFormatName("jpeg").next();
    ImageWriteParam param = writer.getDefaultWriteParam();
    param.setCompressionMode(ImageWriteParam.MODE_EXPLICIT);
    param.setCompressionQuality(JPEG_QUALITY);
    Files.deleteIfExists(file.toPath());
    try (ImageOutputStream out = ImageIO.createImageOutputStream(file)) {
      if (out == null) throw CliException.input("cannot write " + file);
      writer.setOutput(out);
      // JPEG has no alpha channel; the engine's output is opaque anyway.
      writer.write(null, new IIOImage(toBuffered(false), null, null), param);
    } finally {
      writer.dispose();
    }
  }

  /** Turns the picture by half a turn in place (the pixel order reversed). */
  void turnHalf() {
    int n = width * height;
    for (int i = 0, j = n - 1; i < j; i++, j--) {
      for (int c = 0; c < 4; c++) {
        byte t = pixels[i * 4 + c];
        pixels[i * 4 + c] = pixels[j * 4 + c];
        pixels[j * 4 + c] = t;
      }
    }
  }
}
