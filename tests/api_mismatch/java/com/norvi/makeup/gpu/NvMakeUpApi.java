package com.norvi.makeup.gpu;

/** An out-of-date Java side: its getVersion no longer matches the library's table. */
public final class NvMakeUpApi {
  private NvMakeUpApi() {}

  public static native int getVersion(int unused);
}
