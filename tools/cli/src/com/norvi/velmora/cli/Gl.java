package com.norvi.velmora.cli;

/** Opens the helper GL context with a clear error when the machine has none. */
final class Gl {
  private Gl() {}

  static HostGl open() throws CliException {
    try {
      return new HostGl();
    } catch (IllegalStateException | UnsatisfiedLinkError e) {
      throw new CliException(CliException.ENGINE, e.getMessage()
          + " (needs Mesa's EGL and GLES: apt-get install libegl-mesa0 libgl1-mesa-dri)");
    }
  }
}
