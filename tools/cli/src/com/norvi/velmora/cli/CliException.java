package com.norvi.velmora.cli;

/** A failure the user can act on: printed as one line, no stack trace. */
final class CliException extends Exception {
  private static final long serialVersionUID = 1L;

  /** Wrong arguments. */
  static final int USAGE = 2;
  /** A file that is missing, unreadable or of the wrong content. */
  static final int INPUT = 3;
  /** No face in the picture. */
  static final int NO_FACE = 4;
  /** The engine or the GL context refused. */
  static final int ENGINE = 5;
  /** A tool that the command needs is not installed. */
  static final int MISSING_TOOL = 6;

  final int exitCode;

  CliException(int exitCode, String message) {
    super(message);
    this.exitCode = exitCode;
  }

  static CliException usage(String message) {
    return new CliException(USAGE, message);
  }

  static CliException input(String message) {
    return new CliException(INPUT, message);
  }
}
