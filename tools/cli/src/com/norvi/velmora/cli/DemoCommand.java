package com.norvi.velmora.cli;

import android.graphics.Bitmap;
import com.norvi.makeup.gpu.NvMakeUpApi;
import java.io.File;
import java.util.ArrayList;
import java.util.List;

/** velmora demo: every effect of the engine on one portrait, as a labelled contact sheet. */
final class DemoCommand {
  static final String HELP = String.join("\n",
      "usage: velmora demo [--out DIR] [--portrait IMAGE --landmarks FILE] [--layout 95|68]",
      "",
      "Runs each effect of the engine on the portrait (default: the bundled assets/portrait.png",
      "with assets/portrait.ibug68.txt) and writes DIR/contact-sheet.png, one labelled tile per",
      "effect, and DIR/landmarks95.png, the 95 landmarks numbered on the face. DIR defaults to out.",
      "");

  private static final int COLUMNS = 4;
  private static final int TILE = 300;
  private static final int LABEL_HEIGHT = 26;
  private static final int GAP = 6;
  private static final int LABEL_SCALE = 2;
  private static final int BACKGROUND = 0x202020;
  private static final int LABEL_COLOUR = 0xf0f0f0;
  // The tiles show the face and a little around it.
  private static final double FACE_MARGIN = 0.3;
  private static final int POINTS_WIDTH = 1400;

  // Levels of the tiles: strong enough to be seen at tile size.
  private static final float FULL = 1f;
  private static final float REGION_LEVEL = 1f;
  private static final float BULGE_LEVEL = 0.6f;
  private static final float CARICATURE_LEVEL = 1f;

  private DemoCommand() {}

  private static final class Tile {
    final String label;
    final RgbaImage image;

    Tile(String label, RgbaImage image) {
      this.label = label;
      this.image = image;
    }
  }

  static int run(String[] args) throws CliException {
    Options options = new Options("demo").value("out").value("portrait").value("landmarks").value("layout").value("lut");
    if (!options.parse(args, 1)) {
      System.out.print(HELP);
      return 0;
    }
    if (!options.positionals().isEmpty()) throw CliException.usage("demo takes options only (see velmora demo --help)");
    if (options.has("portrait") != options.has("landmarks")) {
      throw CliException.usage("--portrait and --landmarks go together");
    }
    File portrait = new File(options.string("portrait", EngineCalls.asset("portrait.png").getPath()));
    File landmarkFile = new File(options.string("landmarks", EngineCalls.asset("portrait.ibug68.txt").getPath()));
    File model = EngineCalls.asset("overstate/model.txt");
    File longFace = EngineCalls.asset("overstate/face_long.txt");
    File wideEyes = EngineCalls.asset("overstate/face_wide_eyes.txt");
    for (File f : new File[] {model, longFace, wideEyes}) {
      if (!f.isFile()) throw CliException.input("the bundled overstate file " + f + " is missing");
    }
    File outDir = new File(options.string("out", "out"));
    if (!outDir.isDirectory() && !outDir.mkdirs()) throw CliException.input("cannot make folder " + outDir);
    RgbaImage image = RgbaImage.read(portrait);
    float[] points = LandmarkFile.read95(landmarkFile, LandmarkFile.layoutOption(options));
    RgbaImage lut = EngineCalls.lookupImage(options);

    List<Tile> tiles = new ArrayList<>();
    tiles.add(new Tile("before", image));
    cameraTiles(image, points, lut, model, longFace, wideEyes, tiles);
    tiles.add(new Tile("photo: all (drawBitmap)", photoTile(image, points, lut)));

    RgbaImage sheet = sheet(tiles, points);
    File sheetFile = new File(outDir, "contact-sheet.png");
    sheet.write(sheetFile);
    File pointsFile = new File(outDir, "landmarks95.png");
    PointsCommand.draw(image, points, POINTS_WIDTH).write(pointsFile);
    System.out.println("contact sheet: " + sheetFile.getPath());
    System.out.println("landmark picture: " + pointsFile.getPath());
    return 0;
  }

  private static void cameraTiles(RgbaImage image, float[] points, RgbaImage lut, File model, File longFace,
      File wideEyes, List<Tile> tiles) throws CliException {
    try (CameraSession s = new CameraSession(lut)) {
      tiles.add(new Tile("smooth + whiten", frame(s, image, points, 1, FULL, FULL, 0, 0)));
      tiles.add(new Tile("slim face + big eyes", frame(s, image, points, 2, 0, 0, FULL, FULL)));
      tiles.add(new Tile("slim outline (sl)", v2(s, image, points, REGION_LEVEL, 0, 0, 0, 0)));
      tiles.add(new Tile("smaller face (xl)", v2(s, image, points, 0, REGION_LEVEL, 0, 0, 0)));
      tiles.add(new Tile("nose (sb)", v2(s, image, points, 0, 0, REGION_LEVEL, 0, 0)));
      tiles.add(new Tile("forehead (tb)", v2(s, image, points, 0, 0, 0, REGION_LEVEL, 0)));
      tiles.add(new Tile("eye bulge", v2(s, image, points, 0, 0, 0, 0, BULGE_LEVEL)));
      tiles.add(new Tile("caricature", s.draw(image, points, "drawOverstateFrame",
          (slot, w, h, tex, verx, frag, matrix, p) -> NvMakeUpApi.drawOverstateFrame(slot, w, h, 0,
              CameraSession.FLIP_X, CameraSession.FLIP_Y, w, h, 2, tex, verx, frag, matrix, p, 0f, 0f,
              CARICATURE_LEVEL, Defaults.RATIO))));
      EngineCalls.check("loadOverstateModel", NvMakeUpApi.loadOverstateModel(model.getPath()));
      NvMakeUpApi.setOverstateFace(longFace.getPath());
      tiles.add(new Tile("shape: long face", v2(s, image, points, 0, 0, 0, 0, 0)));
      NvMakeUpApi.setOverstateFace(wideEyes.getPath());
      tiles.add(new Tile("shape: wide-set eyes", v2(s, image, points, 0, 0, 0, 0, 0)));
      NvMakeUpApi.setOverstateFace(null);
    }
  }

  private static RgbaImage frame(CameraSession s, RgbaImage image, float[] points, int flag, float soft, float white,
      float face, float eye) throws CliException {
    return s.draw(image, points, "drawFrame", (slot, w, h, tex, verx, frag, matrix, p) -> NvMakeUpApi.drawFrame(slot,
        w, h, 0, CameraSession.FLIP_X, CameraSession.FLIP_Y, w, h, flag, tex, verx, frag, matrix, p, soft, white,
        face, eye, Defaults.RATIO));
  }

  private static RgbaImage v2(CameraSession s, RgbaImage image, float[] points, float sl, float xl, float sb, float tb,
      float bulge) throws CliException {
    return s.draw(image, points, "drawFrameV2", (slot, w, h, tex, verx, frag, matrix, p) -> NvMakeUpApi.drawFrameV2(
        slot, w, h, 0, CameraSession.FLIP_X, CameraSession.FLIP_Y, w, h, tex, verx, frag, matrix, p, 0f, 0f, sl, xl,
        sb, tb, bulge, Defaults.RATIO));
  }

  private static RgbaImage photoTile(RgbaImage image, float[] points, RgbaImage lut) throws CliException {
    PhotoCommand.loadLookup(lut);
    RgbaImage result = image.copy();
    Bitmap bitmap = EngineCalls.toBitmap(result);
    EngineCalls.check("drawBitmap", NvMakeUpApi.drawBitmap(bitmap, image.width, image.height, 3, 0, 0, 1, points,
        Defaults.SOFT, Defaults.WHITE, Defaults.FACE, Defaults.EYE, Defaults.RATIO));
    EngineCalls.copyBack(bitmap, result);
    bitmap.recycle();
    return result;
  }

  /** Lays the tiles out in rows, each cropped to the face and labelled above. */
  private static RgbaImage sheet(List<Tile> tiles, float[] points) {
    double[] square = LandmarkFile.faceSquare(points, FACE_MARGIN);
    double sx = square[0];
    double sy = square[1];
    double side = square[2];
    int rows = (tiles.size() + COLUMNS - 1) / COLUMNS;
    int cellW = TILE + GAP;
    int cellH = TILE + LABEL_HEIGHT + GAP;
    RgbaImage sheet = new RgbaImage(COLUMNS * cellW + GAP, rows * cellH + GAP);
    Paint.fillRect(sheet, 0, 0, sheet.width, sheet.height, BACKGROUND);
    for (int i = 0; i < tiles.size(); i++) {
      Tile tile = tiles.get(i);
      int x = GAP + (i % COLUMNS) * cellW;
      int y = GAP + (i / COLUMNS) * cellH;
      String label = tile.label;
      while (TinyFont.width(label, LABEL_SCALE) > TILE && label.length() > 1) label = label.substring(0, label.length() - 1);
      TinyFont.draw(sheet, label, x + 2, y + (LABEL_HEIGHT - TinyFont.GLYPH_HEIGHT * LABEL_SCALE) / 2, LABEL_SCALE, LABEL_COLOUR);
      Paint.paste(sheet, Paint.resample(tile.image, sx, sy, side, side, TILE, TILE), x, y + LABEL_HEIGHT);
    }
    return sheet;
  }
}
