package com.norvi.velmora.cli;

import com.norvi.makeup.gpu.LandmarkAdapter;
import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;

/** Landmark text files: one "x y" line per point, pixels, origin top-left, y down. */
final class LandmarkFile {
  static final int POINTS_68 = 68;
  static final int POINTS_95 = 95;

  private LandmarkFile() {}

  /** The layout asked for with --layout: 68, 95, or 0 for "by line count". */
  static int layoutOption(Options options) throws CliException {
    String text = options.string("layout", null);
    if (text == null) return 0;
    if (text.equals("68")) return POINTS_68;
    if (text.equals("95")) return POINTS_95;
    throw CliException.usage("--layout is 95 or 68, not '" + text + "'");
  }

  /** Reads x, y pairs; blank lines are skipped, anything else must be two numbers. */
  static float[] readPairs(File file) throws CliException {
    if (!file.isFile()) throw CliException.input("no such landmark file: " + file);
    List<String> lines;
    try {
      lines = Files.readAllLines(file.toPath(), StandardCharsets.UTF_8);
    } catch (IOException | RuntimeException e) {
      throw CliException.input("cannot read landmark file " + file + ": " + e.getMessage());
    }
    List<float[]> points = new ArrayList<>();
    for (int i = 0; i < lines.size(); i++) {
      String line = lines.get(i).trim();
      if (line.isEmpty()) continue;
      String[] fields = line.split("[\\s,]+");
      float x;
      float y;
      try {
        if (fields.length != 2) throw new NumberFormatException();
        x = Float.parseFloat(fields[0]);
        y = Float.parseFloat(fields[1]);
        if (!Float.isFinite(x) || !Float.isFinite(y)) throw new NumberFormatException();
      } catch (NumberFormatException e) {
        throw CliException.input(file + " line " + (i + 1) + ": expected \"x y\", found \"" + line + "\"");
      }
      points.add(new float[] {x, y});
    }
    float[] xy = new float[points.size() * 2];
    for (int i = 0; i < points.size(); i++) {
      xy[i * 2] = points.get(i)[0];
      xy[i * 2 + 1] = points.get(i)[1];
    }
    return xy;
  }

  /** The 95 engine landmarks (190 floats) of a file in either layout. */
  static float[] read95(File file, int layout) throws CliException {
    float[] xy = readPairs(file);
    int count = xy.length / 2;
    if (layout == 0 && count != POINTS_68 && count != POINTS_95) {
      throw CliException.input(file + " holds " + count + " points; a landmark file holds 68 or 95 (one \"x y\" line each)");
    }
    if (layout != 0 && count != layout) {
      throw CliException.input(file + " holds " + count + " points, not the " + layout + " of --layout " + layout);
    }
    return count == POINTS_68 ? LandmarkAdapter.from68(xy) : xy;
  }

  /**
   * The square around the points, centred on their bounds and widened by margin times the
   * longer side on each edge: {left, top, side} in pixels.
   */
  static double[] faceSquare(float[] xy, double margin) {
    float minX = Float.MAX_VALUE;
    float minY = Float.MAX_VALUE;
    float maxX = -Float.MAX_VALUE;
    float maxY = -Float.MAX_VALUE;
    for (int i = 0; i + 1 < xy.length; i += 2) {
      minX = Math.min(minX, xy[i]);
      maxX = Math.max(maxX, xy[i]);
      minY = Math.min(minY, xy[i + 1]);
      maxY = Math.max(maxY, xy[i + 1]);
    }
    double side = Math.max(maxX - minX, maxY - minY) * (1 + 2 * margin);
    return new double[] {(minX + maxX) / 2.0 - side / 2, (minY + maxY) / 2.0 - side / 2, side};
  }

  static String format(float[] xy) {
    StringBuilder out = new StringBuilder();
    for (int i = 0; i + 1 < xy.length; i += 2) {
      out.append(String.format(Locale.ROOT, "%.2f %.2f%n", xy[i], xy[i + 1]));
    }
    return out.toString();
  }
}
