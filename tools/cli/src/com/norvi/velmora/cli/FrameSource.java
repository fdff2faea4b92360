package com.norvi.velmora.cli;

import java.awt.Color;
import java.awt.Graphics2D;
import java.awt.RenderingHints;
import java.awt.geom.AffineTransform;
import java.awt.image.BufferedImage;
import java.io.File;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;

/** The frames of a 'frames' run: image files, or one picture moved and scaled like a camera sees it. */
abstract class FrameSource {
  abstract int count();

  abstract String name(int index);

  /** Frame pixels, rows top first. */
  abstract RgbaImage frame(int index) throws CliException;

  /** The frame's 95 landmarks in its own pixels, or null when there are none. */
  abstract float[] landmarks(int index) throws CliException;

  /** Image files, each with the shared landmarks, or with its own file from a landmark folder. */
  static final class Files extends FrameSource {
    private final List<File> files;
    private final float[] shared;
    private final File landmarkDir;
    private final int layout;

    Files(List<File> files, float[] shared, File landmarkDir, int layout) {
      this.files = files;
      this.shared = shared;
      this.landmarkDir = landmarkDir;
      this.layout = layout;
    }

    @Override
    int count() {
      return files.size();
    }

    @Override
    String name(int index) {
      String name = files.get(index).getName();
      int dot = name.lastIndexOf('.');
      return dot > 0 ? name.substring(0, dot) : name;
    }

    @Override
    RgbaImage frame(int index) throws CliException {
      return RgbaImage.read(files.get(index));
    }

    @Override
    float[] landmarks(int index) throws CliException {
      if (landmarkDir == null) return shared;
      return LandmarkFile.read95(new File(landmarkDir, name(index) + ".txt"), layout);
    }
  }

  /**
   * One picture drifting and breathing in a frame of its own size, as a hand-held camera would
   * show it: over the run it scales by up to 8 % and moves by up to 6 % of the frame.
   */
  static final class Synthetic extends FrameSource {
    private static final double SCALE_SWING = 0.08;
    private static final double SHIFT_X = 0.06;
    private static final double SHIFT_Y = 0.04;
    // The picture fills this much of the frame at rest, so that it stays inside while it moves.
    private static final double FILL = 0.86;
    private static final Color BACKGROUND = new Color(96, 96, 96);

    private final BufferedImage picture;
    private final float[] pictureLandmarks;
    private final int frames;
    private final int width;
    private final int height;
    private final File landmarkDir;
    private final int layout;

    Synthetic(RgbaImage picture, float[] landmarks, File landmarkDir, int layout, int frames, int width, int height) {
      this.picture = picture.toBuffered(true);
      this.pictureLandmarks = landmarks;
      this.landmarkDir = landmarkDir;
      this.layout = layout;
      this.frames = frames;
      this.width = width;
      this.height = height;
    }

    @Override
    int count() {
      return frames;
    }

    @Override
    String name(int index) {
      return String.format(Locale.ROOT, "frame-%04d", index + 1);
    }

    AffineTransform motion(int index) {
      double phase = 2 * Math.PI * index / Math.max(1, frames);
      double base = FILL * Math.min((double) width / picture.getWidth(), (double) height / picture.getHeight());
      double scale = base * (1 + SCALE_SWING * Math.sin(phase));
      AffineTransform t = new AffineTransform();
      t.translate(width / 2.0 + SHIFT_X * width * Math.sin(2 * phase), height / 2.0 + SHIFT_Y * height * Math.cos(phase));
      t.scale(scale, scale);
      t.translate(-picture.getWidth() / 2.0, -picture.getHeight() / 2.0);
      return t;
    }

    @Override
    RgbaImage frame(int index) {
      BufferedImage frame = new BufferedImage(width, height, BufferedImage.TYPE_INT_ARGB);
      Graphics2D g = frame.createGraphics();
      g.setColor(BACKGROUND);
      g.fillRect(0, 0, width, height);
      g.setRenderingHint(RenderingHints.KEY_INTERPOLATION, RenderingHints.VALUE_INTERPOLATION_BILINEAR);
      g.drawImage(picture, motion(index), null);
      g.dispose();
      return RgbaImage.fromBuffered(frame);
    }

    @Override
    float[] landmarks(int index) throws CliException {
      if (landmarkDir != null) return LandmarkFile.read95(new File(landmarkDir, name(index) + ".txt"), layout);
      if (pictureLandmarks == null) return null;
      float[] moved = new float[pictureLandmarks.length];
      double[] p = new double[2];
      AffineTransform t = motion(index);
      for (int i = 0; i + 1 < moved.length; i += 2) {
        p[0] = pictureLandmarks[i];
        p[1] = pictureLandmarks[i + 1];
        t.transform(p, 0, p, 0, 1);
        moved[i] = (float) p[0];
        moved[i + 1] = (float) p[1];
      }
      return moved;
    }
  }

  /** The image files named on the command line; a single folder stands for the images in it. */
  static List<File> imageFiles(List<String> names) throws CliException {
    List<File> files = new ArrayList<>();
    if (names.size() == 1 && new File(names.get(0)).isDirectory()) {
      File dir = new File(names.get(0));
      File[] found = dir.listFiles((d, n) -> {
        String lower = n.toLowerCase(Locale.ROOT);
        return lower.endsWith(".png") || lower.endsWith(".jpg") || lower.endsWith(".jpeg");
      });
      if (found == null || found.length == 0) throw CliException.input("no PNG or JPEG images in folder " + dir);
      Arrays.sort(found);
      files.addAll(Arrays.asList(found));
      return files;
    }
    for (String name : names) {
      File file = new File(name);
      if (!file.isFile()) throw CliException.input("no such file: " + file);
      files.add(file);
    }
    return files;
  }
}
