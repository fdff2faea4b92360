package com.norvi.velmora.cli;

import com.norvi.makeup.gpu.NvMakeUpApi;

/** The velmora command: the engine on photos and frame sequences from a desktop shell. */
public final class Velmora {
  static final String HELP = String.join("\n",
      "usage: velmora COMMAND [options]      (velmora COMMAND --help for each)",
      "",
      "  photo IN OUT        beautify one photo (drawBitmap)",
      "  frames IN... --out DIR",
      "                      draw a sequence of camera frames (drawFrame, drawFrameV2,",
      "                      drawOverstateFrame) and print the engine's speed",
      "  landmarks IN        find the face landmarks of a photo (needs Node.js)",
      "  points IN OUT       picture of the 95 landmarks, numbered",
      "  demo                contact sheet of every effect on the bundled portrait",
      "  version             the engine's version",
      "",
      "Images are PNG or JPEG. Landmark files hold one \"x y\" line per point, in pixels of the",
      "image (origin top-left, y down), in the engine's 95-point layout or the common 68-point one.",
      "");

  private Velmora() {}

  public static void main(String[] args) {
    int code;
    try {
      code = run(args);
    } catch (CliException e) {
      System.err.println("velmora: " + e.getMessage());
      code = e.exitCode;
    } catch (LinkageError e) {
      System.err.println("velmora: cannot load the engine (" + e + "); build it with ./run build");
      code = CliException.ENGINE;
    } catch (OutOfMemoryError e) {
      System.err.println("velmora: out of memory (a picture too large?)");
      code = CliException.INPUT;
    } catch (RuntimeException e) {
      System.err.println("velmora: internal error: " + e);
      code = 1;
    }
    System.out.flush();
    System.exit(code);
  }

  private static boolean wantsHelp(String[] args) {
    for (String a : args) {
      if (a.equals("--help") || a.equals("-h")) return true;
    }
    return false;
  }

  static int run(String[] args) throws CliException {
    if (args.length == 0) {
      System.err.print(HELP);
      return CliException.USAGE;
    }
    switch (args[0]) {
      case "photo":
      case "frames":
      case "demo":
        if (!wantsHelp(args)) EngineCalls.setLogging();
        break;
      default:
    }
    switch (args[0]) {
      case "photo":
        return PhotoCommand.run(args);
      case "frames":
        return FramesCommand.run(args);
      case "landmarks":
        return LandmarksCommand.run(args);
      case "points":
        return PointsCommand.run(args);
      case "demo":
        return DemoCommand.run(args);
      case "version":
        System.out.println(NvMakeUpApi.getVersion());
        return 0;
      case "help":
      case "--help":
      case "-h":
        System.out.print(HELP);
        return 0;
      default:
        throw CliException.usage("unknown command '" + args[0] + "' (see velmora --help)");
    }
  }
}
