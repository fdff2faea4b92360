package com.norvi.velmora.cli;

import com.norvi.makeup.gpu.NvMakeUpApi;
import java.io.File;
import java.util.List;
import java.util.Locale;

/** velmora frames: a sequence of frames through the camera path, timed. */
final class FramesCommand {
  static final String HELP = String.join("\n",
      "usage: velmora frames IN... --out DIR [options]",
      "       velmora frames IMAGE --synthetic N [--size WxH] --out DIR [options]",
      "",
      "Draws camera frames through an engine slot, each uploaded as an external OES texture, and",
      "writes the results into DIR. IN is a list of images or one folder of images; with",
      "--synthetic, one picture is moved and scaled over N frames the way a camera sees it.",
      "At the end it prints the engine's frames per second and milliseconds per frame (the draw",
      "calls until the GL has finished them; upload, read-back and files are not counted).",
      "",
      "  --out DIR          output folder (made if missing)",
      "  --synthetic N      N frames from one picture",
      "  --size WxH         size of the synthetic frames (default: the picture's size)",
      "  --landmarks PATH   a landmark file for every frame (moved with the synthetic motion),",
      "                     or a folder with NAME.txt for each frame NAME.png",
      "  --layout 95|68     layout of the landmark files (default: by line count)",
      "  --write-every K    write every K-th frame only; 0 writes none (default 1)",
      "",
      "drawFrame (the default):",
      "  --flag N           0 copy, 1 smooth + whiten, 2 reshape only, 3 both",
      "                     (default 3 with landmarks, 1 without)",
      "  --soft L --white L --ratio L   smoothing, whitening, blur distance scale",
      "                     (defaults " + Defaults.SOFT + ", " + Defaults.WHITE + ", " + Defaults.RATIO + ")",
      "  --face L --eye L   face slimming and eye enlarging (defaults " + Defaults.FACE + ", " + Defaults.EYE + ")",
      "",
      "drawFrameV2 (chosen by any of these; always smooths and whitens):",
      "  --slim L           outline width",
      "  --small L          face size",
      "  --nose L           the central chain",
      "  --forehead L       the lower centre point",
      "  --bulge L          eye bulge",
      "  --model FILE       overstate model point file (e.g. assets/overstate/model.txt)",
      "  --face-file FILE   overstate face point file: with a model, the face takes its shape",
      "",
      "drawOverstateFrame:",
      "  --overstate L      caricature strength (with --flag, --soft, --white, --ratio)",
      "",
      "  --lut FILE         512x512 lookup image (default: the bundled assets/lut/whitening.png)",
      "");

  private static final String[] V2_OPTIONS = {"slim", "small", "nose", "forehead", "bulge", "model", "face-file"};
  private static final int MAX_SIDE = 8192;
  private static final int MAX_FRAMES = 100000;

  private FramesCommand() {}

  private enum Call { DRAW_FRAME, DRAW_FRAME_V2, DRAW_OVERSTATE_FRAME }

  static int run(String[] args) throws CliException {
    Options options = new Options("frames").value("out").value("synthetic").value("size").value("landmarks")
        .value("layout").value("write-every").value("flag").value("soft").value("white").value("ratio")
        .value("face").value("eye").value("slim").value("small").value("nose").value("forehead").value("bulge")
        .value("model").value("face-file").value("overstate").value("lut");
    if (!options.parse(args, 1)) {
      System.out.print(HELP);
      return 0;
    }
    if (!options.has("out")) throw CliException.usage("frames needs --out DIR (see velmora frames --help)");
    if (options.positionals().isEmpty()) throw CliException.usage("frames needs input images (see velmora frames --help)");
    Call call = chooseCall(options);
    int layout = LandmarkFile.layoutOption(options);
    int writeEvery = options.integer("write-every", 1, 0, MAX_FRAMES);
    FrameSource source = frameSource(options, layout);
    boolean anyLandmarks = options.has("landmarks");
    int flag = options.integer("flag", anyLandmarks ? 3 : 1, 0, 3);
    float soft = options.level("soft", Defaults.SOFT);
    float white = options.level("white", Defaults.WHITE);
    float ratio = options.level("ratio", Defaults.RATIO);
    float face = options.level("face", Defaults.FACE);
    float eye = options.level("eye", Defaults.EYE);
    float slim = options.level("slim", 0f);
    float small = options.level("small", 0f);
    float nose = options.level("nose", 0f);
    float forehead = options.level("forehead", 0f);
    float bulge = options.level("bulge", 0f);
    float overstate = options.level("overstate", 0f);
    File model = options.has("model") ? existing(options.string("model", ""), "model file") : null;
    File faceFile = options.has("face-file") ? existing(options.string("face-file", ""), "face file") : null;
    RgbaImage lut = EngineCalls.lookupImage(options);
    File outDir = new File(options.string("out", ""));
    if (!outDir.isDirectory() && !outDir.mkdirs()) throw CliException.input("cannot make folder " + outDir);

    CameraSession.Draw draw;
    String name;
    switch (call) {
      case DRAW_FRAME_V2:
        name = "drawFrameV2";
        draw = (slot, w, h, tex, verx, frag, matrix, points) -> NvMakeUpApi.drawFrameV2(slot, w, h, 0,
            CameraSession.FLIP_X, CameraSession.FLIP_Y, w, h, tex, verx, frag, matrix, points, soft, white,
            slim, small, nose, forehead, bulge, ratio);
        break;
      case DRAW_OVERSTATE_FRAME:
        name = "drawOverstateFrame";
        draw = (slot, w, h, tex, verx, frag, matrix, points) -> NvMakeUpApi.drawOverstateFrame(slot, w, h, 0,
            CameraSession.FLIP_X, CameraSession.FLIP_Y, w, h, flag, tex, verx, frag, matrix, points, soft, white,
            overstate, ratio);
        break;
      default:
        name = "drawFrame";
        draw = (slot, w, h, tex, verx, frag, matrix, points) -> NvMakeUpApi.drawFrame(slot, w, h, 0,
            CameraSession.FLIP_X, CameraSession.FLIP_Y, w, h, flag, tex, verx, frag, matrix, points, soft, white,
            face, eye, ratio);
    }

    Progress progress = new Progress(source.count());
    int width = 0;
    int height = 0;
    double engineMs;
    double firstMs;
    try (CameraSession session = new CameraSession(lut)) {
      if (model != null) EngineCalls.check("loadOverstateModel", NvMakeUpApi.loadOverstateModel(model.getPath()));
      if (faceFile != null) NvMakeUpApi.setOverstateFace(faceFile.getPath());
      for (int i = 0; i < source.count(); i++) {
        RgbaImage frame = source.frame(i);
        width = frame.width;
        height = frame.height;
        RgbaImage out = session.draw(frame, source.landmarks(i), name, draw);
        if (writeEvery > 0 && i % writeEvery == 0) out.write(new File(outDir, source.name(i) + ".png"));
        progress.update(i + 1, session.engineMillis() / session.drawn());
      }
      engineMs = session.engineMillis();
      firstMs = session.firstMillis();
      // The loaded face and model are process-wide; leave the engine as we found it.
      if (faceFile != null) NvMakeUpApi.setOverstateFace(null);
    } finally {
      progress.finish();
    }
    int n = source.count();
    System.out.printf(Locale.ROOT, "%d frames of %d x %d through %s: %.2f ms per frame, %.1f frames per second "
        + "(engine work %.1f ms in all, first frame %.1f ms)%n", n, width, height, name, engineMs / n,
        1000.0 * n / engineMs, engineMs, firstMs);
    System.out.println(writeEvery > 0 ? "frames written to " + outDir : "no frames written (--write-every 0)");
    return 0;
  }

  private static Call chooseCall(Options options) throws CliException {
    boolean v2 = false;
    for (String o : V2_OPTIONS) v2 |= options.has(o);
    boolean overstate = options.has("overstate");
    if (v2 && overstate) throw CliException.usage("--overstate (drawOverstateFrame) cannot be mixed with the drawFrameV2 options");
    if (v2 && (options.has("face") || options.has("eye") || options.has("flag"))) {
      throw CliException.usage("--face, --eye and --flag belong to drawFrame; drawFrameV2 reshapes with "
          + "--slim, --small, --nose, --forehead and --bulge");
    }
    if (overstate && (options.has("face") || options.has("eye"))) {
      throw CliException.usage("--face and --eye belong to drawFrame, not to --overstate");
    }
    return v2 ? Call.DRAW_FRAME_V2 : overstate ? Call.DRAW_OVERSTATE_FRAME : Call.DRAW_FRAME;
  }

  private static FrameSource frameSource(Options options, int layout) throws CliException {
    File landmarkPath = options.has("landmarks") ? new File(options.string("landmarks", "")) : null;
    if (landmarkPath != null && !landmarkPath.exists()) throw CliException.input("no such landmark file or folder: " + landmarkPath);
    File landmarkDir = landmarkPath != null && landmarkPath.isDirectory() ? landmarkPath : null;
    List<String> inputs = options.positionals();
    if (options.has("synthetic")) {
      int frames = options.integer("synthetic", 0, 1, MAX_FRAMES);
      if (inputs.size() != 1) throw CliException.usage("--synthetic takes exactly one picture");
      RgbaImage picture = RgbaImage.read(new File(inputs.get(0)));
      int[] size = options.size("size", MAX_SIDE);
      if (size == null) size = new int[] {picture.width, picture.height};
      float[] points = landmarkPath != null && landmarkDir == null ? LandmarkFile.read95(landmarkPath, layout) : null;
      return new FrameSource.Synthetic(picture, points, landmarkDir, layout, frames, size[0], size[1]);
    }
    if (options.has("size")) throw CliException.usage("--size goes with --synthetic");
    List<File> files = FrameSource.imageFiles(inputs);
    float[] shared = landmarkPath != null && landmarkDir == null ? LandmarkFile.read95(landmarkPath, layout) : null;
    return new FrameSource.Files(files, shared, landmarkDir, layout);
  }

  private static File existing(String path, String what) throws CliException {
    File file = new File(path);
    if (!file.isFile()) throw CliException.input("no such " + what + ": " + file);
    return file;
  }
}
