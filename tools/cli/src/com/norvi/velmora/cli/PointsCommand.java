package com.norvi.velmora.cli;

import java.io.File;
import java.util.List;

/** velmora points: a picture of the 95 landmarks, numbered, coloured by group. */
final class PointsCommand {
  static final String HELP = String.join("\n",
      "usage: velmora points IN OUT --landmarks FILE [--layout 95|68] [--width PIXELS]",
      "",
      "Draws the engine's 95 landmarks of IN as numbered dots on the face, coloured by group,",
      "and writes OUT (PNG), cropped to the face and scaled to --width (default 1400).",
      "");

  /** Landmark groups: first index, last index, colour, labels outside (1) or inside (-1) the group. */
  static final int[][] GROUPS = {
      {0, 18, 0xffd000, 1},   // face outline
      {19, 28, 0xff8c00, 1},  // brow rings
      {29, 38, 0xff8c00, 1},
      {39, 50, 0x00e5ff, 1},  // eye rings
      {51, 62, 0x00e5ff, 1},
      {63, 74, 0x7cff4f, 1},  // nose outline (the central chain)
      {75, 86, 0xff4fd8, 1},  // lip rings
      {87, 94, 0xff4fd8, -1},
  };
  private static final double MARGIN = 0.12;
  private static final int DEFAULT_WIDTH = 1400;
  private static final int TEXT_SCALE = 2;

  private PointsCommand() {}

  static int run(String[] args) throws CliException {
    Options options = new Options("points").value("landmarks").value("layout").value("width");
    if (!options.parse(args, 1)) {
      System.out.print(HELP);
      return 0;
    }
    List<String> files = options.positionals();
    if (files.size() != 2) throw CliException.usage("points takes IN and OUT (see velmora points --help)");
    if (!options.has("landmarks")) throw CliException.usage("points needs --landmarks FILE");
    int layout = LandmarkFile.layoutOption(options);
    int width = options.integer("width", DEFAULT_WIDTH, 64, 8192);
    RgbaImage image = RgbaImage.read(new File(files.get(0)));
    float[] points = LandmarkFile.read95(new File(options.string("landmarks", "")), layout);
    File out = new File(files.get(1));
    PhotoCommand.checkOutputName(out);
    draw(image, points, width).write(out);
    System.out.println("wrote " + out);
    return 0;
  }

  static RgbaImage draw(RgbaImage image, float[] points, int width) {
    double[] square = LandmarkFile.faceSquare(points, MARGIN);
    double sx = square[0];
    double sy = square[1];
    double side = square[2];
    double scale = width / side;
    RgbaImage out = Paint.resample(image, sx, sy, side, side, width, width);
    // Dim the photo so that the dots and numbers stand out.
    for (int i = 0; i < out.pixels.length; i += 4) {
      for (int c = 0; c < 3; c++) out.pixels[i + c] = (byte) ((out.pixels[i + c] & 0xff) * 3 / 5);
    }
    int dot = Math.max(3, width / 260);
    // Labels sit outside their group, away from its centre, so that rings stay readable.
    double[][] centres = new double[GROUPS.length][2];
    for (int g = 0; g < GROUPS.length; g++) {
      int count = GROUPS[g][1] - GROUPS[g][0] + 1;
      for (int n = GROUPS[g][0]; n <= GROUPS[g][1]; n++) {
        centres[g][0] += points[n * 2] / count;
        centres[g][1] += points[n * 2 + 1] / count;
      }
    }
    for (int n = 0; n < points.length / 2; n++) {
      double x = (points[n * 2] - sx) * scale;
      double y = (points[n * 2 + 1] - sy) * scale;
      int rgb = colour(n);
      Paint.fillDisc(out, x, y, dot + 1, 0x000000);
      Paint.fillDisc(out, x, y, dot, rgb);
      String label = Integer.toString(n);
      int group = group(n);
      double dx = x - (centres[group][0] - sx) * scale;
      double dy = y - (centres[group][1] - sy) * scale;
      dx *= GROUPS[group][3];
      dy *= GROUPS[group][3];
      double length = Math.hypot(dx, dy);
      if (length < 1e-6) {
        dx = 1;
        dy = 0;
      } else {
        dx /= length;
        dy /= length;
      }
      int textW = TinyFont.width(label, TEXT_SCALE);
      int textH = TinyFont.GLYPH_HEIGHT * TEXT_SCALE;
      double reach = dot + 3 + textH * 0.6;
      double lx = x + dx * reach - textW / 2.0 + dx * textW / 2.0;
      double ly = y + dy * reach - textH / 2.0;
      shadowedText(out, label, (int) Math.round(lx), (int) Math.round(ly), rgb);
    }
    return out;
  }

  static int colour(int index) {
    return GROUPS[group(index)][2];
  }

  private static int group(int index) {
    for (int g = 0; g < GROUPS.length; g++) {
      if (index >= GROUPS[g][0] && index <= GROUPS[g][1]) return g;
    }
    return 0;
  }

  private static void shadowedText(RgbaImage image, String text, int x, int y, int rgb) {
    for (int dy = -1; dy <= 1; dy++) {
      for (int dx = -1; dx <= 1; dx++) TinyFont.draw(image, text, x + dx, y + dy, TEXT_SCALE, 0x000000);
    }
    TinyFont.draw(image, text, x, y, TEXT_SCALE, rgb);
  }
}
