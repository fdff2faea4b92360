package com.norvi.velmora.cli;

import java.io.PrintStream;
import java.util.Locale;

/** A one-line progress bar on the terminal; silent when stderr is a file or a pipe. */
final class Progress {
  private static final int BAR_WIDTH = 30;

  private final int total;
  private final boolean enabled;
  private final PrintStream out = System.err;
  private int shown = -1;

  Progress(int total) {
    this.total = total;
    // The launcher knows whether stderr is a terminal; Java alone cannot tell.
    this.enabled = Boolean.getBoolean("velmora.stderrTty");
  }

  void update(int done, double msPerFrame) {
    if (!enabled) return;
    int filled = total == 0 ? BAR_WIDTH : done * BAR_WIDTH / total;
    if (filled == shown && done != total) return;
    shown = filled;
    StringBuilder bar = new StringBuilder("\r[");
    for (int i = 0; i < BAR_WIDTH; i++) bar.append(i < filled ? '#' : '.');
    bar.append(String.format(Locale.ROOT, "] %d/%d frames, %.1f ms/frame ", done, total, msPerFrame));
    out.print(bar);
    out.flush();
  }

  void finish() {
    if (!enabled) return;
    out.print("\r\033[K");
    out.flush();
  }
}
