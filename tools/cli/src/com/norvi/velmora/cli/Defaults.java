package com.norvi.velmora.cli;

/** Default levels of the commands: clearly visible, not overdone. */
final class Defaults {
  static final float SOFT = 0.8f;
  static final float WHITE = 0.5f;
  static final float FACE = 0.4f;
  static final float EYE = 0.4f;
  static final float RATIO = 0.25f;

  private Defaults() {}
}
