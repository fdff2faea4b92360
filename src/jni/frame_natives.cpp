/*
 * Turns three JNI camera draw calls into calls on the engine core. Each entry point packs its
 * arguments into a FrameTrace, logs them, makes a JavaReport for the engine's messages and has
 * decodeFrame fill a JavaFrame. The matching core draw runs only when decoding answers kOk, and
 * either result goes back to Java through javaCode. The landmark array stays pinned until the
 * JavaFrame leaves scope, after the draw has returned.
 */
#include "jni/java_arrays.h"
#include "jni/jni_engine.h"
#include "jni/native_methods.h"

namespace velmora::jni {

namespace {

// The arguments every camera draw call shares, decoded: the frame with its first-pass geometry
// and the landmarks. The slot is prepared (checked and sized) before the buffers are read, as the
// Java API has always answered a bad slot or size before a bad buffer.
struct JavaFrame {
  FrameInput frame;
  // Owns the pin behind the view given to the core, so it must outlive the draw. Its deleted copy
  // makes the whole struct non-copyable, hence filled in place.
  PinnedFloatArray points;
  BeautyLevels beauty;
};

// Fills out, or returns the status that ends the call: prepareFrame's own, or kInvalidInput for
// unusable buffers or matrix. After a failure out may be partly filled and must not be drawn.
Status decodeFrame(JNIEnv* env, engine::Call call, const JavaLog::FrameTrace& t, jobject jVerx, jobject jFrag,
                   jfloatArray jMatrix, jfloatArray jPoints, JavaFrame& out, JavaReport& report) {
  JniEngine& jni = jniEngine();
  if (const Status prepared = jni.core.prepareFrame(call, t.handle, t.outWidth, t.outHeight, report);
      prepared != Status::kOk) {
    return prepared;
  }
  FrameInput& frame = out.frame;
  frame.texture = static_cast<unsigned>(t.textID);
  frame.inputWidth = t.inWidth;
  frame.inputHeight = t.inHeight;
  frame.rotate = t.rotate;
  // Java passes the flips as ints, and any nonzero value flips: 2 does the same as 1.
  frame.flipX = t.flipX != 0;
  frame.flipY = t.flipY != 0;
  frame.outputWidth = t.outWidth;
  frame.outputHeight = t.outHeight;
  // readFrameQuads has logged its reason on each path that returns false, so nothing is logged
  // here.
  if (!readFrameQuads(env, call, jVerx, jFrag, jMatrix, frame)) {
    return Status::kInvalidInput;
  }
  // The result is ignored on purpose of the flow: a null or unpinnable array leaves a view with a
  // null pointer, and the core is left to deal with it.
  out.points.pin(env, jPoints);
  out.beauty = {t.softLevel, t.whiteLevel, t.ratioLevel, jni.skinModelOf(t.handle)};
  return Status::kOk;
}

}  // namespace

jint nativeDrawFrame(JNIEnv* env, jobject, jint handle, jint inWidth, jint inHeight, jint rotate, jint flipX,
                     jint flipY, jint outWidth, jint outHeight, jint flag, jint textID, jobject jVerx,
                     jobject jFrag, jfloatArray jMatrix, jfloatArray jPoints, jfloat softLevel,
                     jfloat whiteLevel, jfloat faceLevel, jfloat eyeLevel, jfloat ratioLevel) {
  JniEngine& jni = jniEngine();
  // Filled by position: ten ints, then three floats. Two swapped ints would still compile and
  // would reach the drawing too, as decodeFrame takes the sizes, flips and texture from here.
  const JavaLog::FrameTrace trace{handle,    inWidth, inHeight, rotate,    flipX,      flipY,     outWidth,
                                  outHeight, flag,    textID,   softLevel, whiteLevel, ratioLevel};
  jni.log.drawFrameTrace(trace, faceLevel, eyeLevel);
  JavaReport report(jni.core.log());
  JavaFrame frame;
  if (const Status s =
          decodeFrame(env, engine::Call::kDrawFrame, trace, jVerx, jFrag, jMatrix, jPoints, frame, report);
      s != Status::kOk) {
    return javaCode(s);
  }
  return javaCode(jni.core.drawFrame(handle, frame.frame, flag, frame.points.view(), frame.beauty,
                                     {faceLevel, eyeLevel}, report));
}

jint nativeDrawFrameV2(JNIEnv* env, jobject, jint handle, jint inWidth, jint inHeight, jint rotate,
                       jint flipX, jint flipY, jint outWidth, jint outHeight, jint textID, jobject jVerx,
                       jobject jFrag, jfloatArray jMatrix, jfloatArray jPoints, jfloat softLevel,
                       jfloat whiteLevel, jfloat slLevel, jfloat xlLevel, jfloat sbLevel, jfloat tbLevel,
                       jfloat bulgeEyeLevel, jfloat ratioLevel) {
  JniEngine& jni = jniEngine();
  // This call has no flag argument; the 0 only fills that position, and drawRegionFrameTrace does
  // not print it.
  const JavaLog::FrameTrace trace{handle,    inWidth, inHeight, rotate,    flipX,      flipY,     outWidth,
                                  outHeight, 0,       textID,   softLevel, whiteLevel, ratioLevel};
  // Also positional: five floats in a row, so a swapped pair would compile and send a strength to
  // the wrong region.
  const RegionLevels regions{slLevel, xlLevel, sbLevel, tbLevel, bulgeEyeLevel};
  jni.log.drawRegionFrameTrace(trace, regions);
  JavaReport report(jni.core.log());
  JavaFrame frame;
  if (const Status s = decodeFrame(env, engine::Call::kDrawRegionFrame, trace, jVerx, jFrag, jMatrix, jPoints,
                                   frame, report);
      s != Status::kOk) {
    return javaCode(s);
  }
  return javaCode(jni.core.drawRegionFrame(handle, frame.frame, frame.points.view(), frame.beauty, regions,
                                           engine::Core::BulgeCentres::kJavaApi, report));
}

jint nativeDrawOverstateFrame(JNIEnv* env, jobject, jint handle, jint inWidth, jint inHeight, jint rotate,
                              jint flipX, jint flipY, jint outWidth, jint outHeight, jint flag, jint textID,
                              jobject jVerx, jobject jFrag, jfloatArray jMatrix, jfloatArray jPoints,
                              jfloat softLevel, jfloat whiteLevel, jfloat overstateLevel, jfloat ratioLevel) {
  JniEngine& jni = jniEngine();
  const JavaLog::FrameTrace trace{handle,    inWidth, inHeight, rotate,    flipX,      flipY,     outWidth,
                                  outHeight, flag,    textID,   softLevel, whiteLevel, ratioLevel};
  jni.log.drawCaricatureFrameTrace(trace, overstateLevel);
  JavaReport report(jni.core.log());
  JavaFrame frame;
  if (const Status s = decodeFrame(env, engine::Call::kDrawCaricatureFrame, trace, jVerx, jFrag, jMatrix,
                                   jPoints, frame, report);
      s != Status::kOk) {
    return javaCode(s);
  }
  // The flag comes straight from the argument; decodeFrame does not carry it into the FrameInput.
  return javaCode(jni.core.drawCaricatureFrame(handle, frame.frame, flag, frame.points.view(), frame.beauty,
                                               overstateLevel, report));
}

}  // namespace velmora::jni
