package com.norvi.velmora.cli;

import com.norvi.makeup.gpu.LandmarkAdapter;
import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;

/** velmora landmarks: the face landmarks of a photo, found by the Node.js landmark finder. */
final class LandmarksCommand {
  static final String HELP = String.join("\n",
      "usage: velmora landmarks IN [--layout 95|68] [--out FILE]",
      "       velmora landmarks --from FILE68 [--out FILE]",
      "",
      "Finds the 68 landmarks of the largest face in IN (PNG or JPEG) and prints them, one",
      "\"x y\" line per point in pixels of IN, in the engine's 95-point layout (or the 68-point",
      "layout with --layout 68). The output is what 'velmora photo --landmarks' reads.",
      "",
      "  --layout 95|68  output layout (default 95)",
      "  --out FILE      write the points to FILE instead of standard output",
      "  --from FILE68   convert a 68-point file to the 95-point layout instead (no Node.js needed)",
      "",
      "Needs Node.js and the finder's packages in tools/landmarks (./run landmarks-deps installs",
      "both). 'photo' and 'frames' do not need them.",
      "");

  // Exit codes of find-landmarks.js.
  private static final int FINDER_BAD_INPUT = 1;
  private static final int FINDER_NO_FACE = 3;
  private static final String INSTALL_HINT = "install them with: ./run landmarks-deps";

  private LandmarksCommand() {}

  static int run(String[] args) throws CliException {
    Options options = new Options("landmarks").value("layout").value("out").value("from");
    if (!options.parse(args, 1)) {
      System.out.print(HELP);
      return 0;
    }
    int layout = LandmarkFile.layoutOption(options);
    float[] xy68;
    if (options.has("from")) {
      if (!options.positionals().isEmpty()) throw CliException.usage("--from takes the place of the image");
      xy68 = LandmarkFile.readPairs(new File(options.string("from", "")));
      if (xy68.length != LandmarkFile.POINTS_68 * 2) {
        throw CliException.input(options.string("from", "") + " holds " + xy68.length / 2 + " points, not 68");
      }
    } else {
      if (options.positionals().size() != 1) throw CliException.usage("landmarks takes one image (see velmora landmarks --help)");
      File in = new File(options.positionals().get(0));
      if (!in.isFile()) throw CliException.input("no such file: " + in);
      xy68 = find68(in);
    }
    float[] points = layout == LandmarkFile.POINTS_68 ? xy68 : LandmarkAdapter.from68(xy68);
    String text = LandmarkFile.format(points);
    if (options.has("out")) {
      File out = new File(options.string("out", ""));
      try {
        Files.write(out.toPath(), text.getBytes(StandardCharsets.UTF_8));
      } catch (IOException | RuntimeException e) {
        throw CliException.input("cannot write " + out + ": " + e.getMessage());
      }
    } else {
      System.out.print(text);
    }
    return 0;
  }

  /** Runs the finder and returns its 68 points (136 floats). */
  static float[] find68(File image) throws CliException {
    File dir = new File(System.getProperty("velmora.landmarks", "tools/landmarks"));
    File script = new File(dir, "find-landmarks.js");
    String node = System.getProperty("velmora.node", "node");
    if (!script.isFile()) throw new CliException(CliException.MISSING_TOOL, "the landmark finder " + script + " is missing");
    if (!new File(dir, "node_modules/@vladmandic/face-api/model").isDirectory()
        || !new File(dir, "node_modules/@tensorflow/tfjs-backend-wasm").isDirectory()) {
      throw new CliException(CliException.MISSING_TOOL,
          "the landmark finder's packages are not installed in " + dir + "/node_modules; " + INSTALL_HINT);
    }
    Process process;
    try {
      process = new ProcessBuilder(node, script.getPath(), image.getPath()).redirectErrorStream(false).start();
    } catch (IOException e) {
      throw new CliException(CliException.MISSING_TOOL,
          "'velmora landmarks' needs Node.js, and '" + node + "' cannot be run (" + e.getMessage() + "); " + INSTALL_HINT);
    }
    String out;
    String err;
    int code;
    try {
      process.getOutputStream().close();
      ByteArrayOutputStream errBytes = new ByteArrayOutputStream();
      Thread errReader = new Thread(() -> copy(process.getErrorStream(), errBytes));
      errReader.start();
      out = new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
      code = process.waitFor();
      errReader.join();
      err = errBytes.toString(StandardCharsets.UTF_8).trim();
    } catch (IOException | InterruptedException e) {
      process.destroy();
      throw new CliException(CliException.ENGINE, "the landmark finder failed: " + e.getMessage());
    }
    if (code == FINDER_NO_FACE) throw new CliException(CliException.NO_FACE, "no face found in " + image);
    if (code == FINDER_BAD_INPUT) throw CliException.input(lastLine(err, "cannot read " + image));
    if (code != 0) {
      throw new CliException(CliException.ENGINE, "the landmark finder failed (exit " + code + "): " + lastLine(err, "no message"));
    }
    String[] lines = out.trim().split("\\R");
    if (lines.length != LandmarkFile.POINTS_68) {
      throw new CliException(CliException.ENGINE, "the landmark finder printed " + lines.length + " lines, not 68");
    }
    float[] xy = new float[LandmarkFile.POINTS_68 * 2];
    for (int i = 0; i < lines.length; i++) {
      String[] f = lines[i].trim().split("\\s+");
      try {
        xy[i * 2] = Float.parseFloat(f[0]);
        xy[i * 2 + 1] = Float.parseFloat(f[1]);
      } catch (RuntimeException e) {
        throw new CliException(CliException.ENGINE, "the landmark finder printed \"" + lines[i] + "\"");
      }
    }
    return xy;
  }

  private static void copy(InputStream in, ByteArrayOutputStream out) {
    try {
      in.transferTo(out);
    } catch (IOException e) {
      // The exit code tells what went wrong.
    }
  }

  private static String lastLine(String text, String fallback) {
    if (text.isEmpty()) return fallback;
    String[] lines = text.split("\\R");
    String line = lines[lines.length - 1];
    return line.startsWith("find-landmarks: ") ? line.substring("find-landmarks: ".length()) : line;
  }
}
