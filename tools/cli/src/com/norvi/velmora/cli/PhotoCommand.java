package com.norvi.velmora.cli;

import android.graphics.Bitmap;
import com.norvi.makeup.gpu.NvMakeUpApi;
import java.io.File;
import java.util.List;
import java.util.Locale;

/** velmora photo: one picture through drawBitmap, the still-image path. */
final class PhotoCommand {
  static final String HELP = String.join("\n",
      "usage: velmora photo IN OUT [options]",
      "",
      "Beautifies one photo (PNG or JPEG) through the still-image path (drawBitmap) and writes",
      "OUT (.png, .jpg or .jpeg, same size as IN).",
      "",
      "  --landmarks FILE  face landmarks of IN, one \"x y\" line per point, pixels of IN",
      "                    (find them with: velmora landmarks IN > FILE)",
      "  --layout 95|68    layout of FILE (default: by its line count, 68 or 95)",
      "  --flag N          0 copy, 1 smooth + whiten, 2 reshape only, 3 both",
      "                    (default 3 with landmarks, 1 without; 2 and 3 need landmarks)",
      "  --soft L          skin smoothing level (default " + Defaults.SOFT + ")",
      "  --white L         whitening level (default " + Defaults.WHITE + ")",
      "  --face L          face slimming level (default " + Defaults.FACE + ")",
      "  --eye L           eye enlarging level (default " + Defaults.EYE + ")",
      "  --ratio L         blur distance scale (default " + Defaults.RATIO + ")",
      "  --mirror          mirror the picture left to right",
      "  --lut FILE        512x512 lookup image (default: the bundled assets/lut/whitening.png)",
      "");

  private PhotoCommand() {}

  static int run(String[] args) throws CliException {
    Options options = new Options("photo").value("landmarks").value("layout").value("flag")
        .value("soft").value("white").value("face").value("eye").value("ratio").value("lut").flag("mirror");
    if (!options.parse(args, 1)) {
      System.out.print(HELP);
      return 0;
    }
    List<String> files = options.positionals();
    if (files.size() != 2) throw CliException.usage("photo takes IN and OUT (see velmora photo --help)");
    File in = new File(files.get(0));
    File out = new File(files.get(1));
    // Wrong arguments are reported before any file is read.
    checkOutputName(out);
    int layout = LandmarkFile.layoutOption(options);
    RgbaImage image = RgbaImage.read(in);
    float[] points = options.has("landmarks") ? LandmarkFile.read95(new File(options.string("landmarks", "")), layout) : null;
    int flag = options.integer("flag", points != null ? 3 : 1, 0, 3);
    if (flag >= 2 && points == null) throw CliException.usage("--flag " + flag + " reshapes the face and needs --landmarks FILE");
    float soft = options.level("soft", Defaults.SOFT);
    float white = options.level("white", Defaults.WHITE);
    float face = options.level("face", Defaults.FACE);
    float eye = options.level("eye", Defaults.EYE);
    float ratio = options.level("ratio", Defaults.RATIO);
    int mirror = options.has("mirror") ? 1 : 0;
    RgbaImage lut = EngineCalls.lookupImage(options);

    loadLookup(lut);
    Bitmap bitmap = EngineCalls.toBitmap(image);
    long start = System.nanoTime();
    // Landmarks are measured down from the top row of the unmirrored picture.
    int result = NvMakeUpApi.drawBitmap(bitmap, image.width, image.height, flag, mirror, mirror, 1, points,
        soft, white, face, eye, ratio);
    double ms = (System.nanoTime() - start) / 1e6;
    EngineCalls.check("drawBitmap", result);
    EngineCalls.copyBack(bitmap, image);
    bitmap.recycle();
    image.write(out);
    System.out.printf(Locale.ROOT, "wrote %s (%dx%d, flag %d, drawBitmap %.1f ms)%n", out, image.width, image.height, flag, ms);
    return 0;
  }

  /**
   * drawBitmap takes its lookup image from the copy that init keeps. init builds a camera
   * pipeline on the current GL context, so it runs on a helper context that is gone again before
   * drawBitmap makes its own (release would free the copy).
   */
  static void loadLookup(RgbaImage lut) throws CliException {
    Bitmap lookup = EngineCalls.toBitmap(lut);
    HostGl gl = Gl.open();
    try {
      EngineCalls.check("init", NvMakeUpApi.init(lookup, lut.width, lut.height));
    } finally {
      gl.close();
      lookup.recycle();
    }
  }

  static void checkOutputName(File out) throws CliException {
    String name = out.getName().toLowerCase(Locale.ROOT);
    if (!name.endsWith(".png") && !name.endsWith(".jpg") && !name.endsWith(".jpeg")) {
      throw CliException.usage("output " + out + " must end in .png, .jpg or .jpeg");
    }
    File parent = out.getAbsoluteFile().getParentFile();
    if (parent != null && !parent.isDirectory()) throw CliException.input("no such folder: " + parent);
  }
}
