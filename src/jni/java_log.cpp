/*
 * Words the log lines of the Java API and hands them to a Logger. JavaLog writes what the natives
 * and their argument decoding have to say, while JavaReport implements the engine's report
 * callbacks. JavaReport takes its line prefixes from JavaLog::callName and its argument names from
 * javaName, so engine terms come out as the names Java callers use. Nothing here decides an
 * outcome: a "return -1" inside a text is only a statement about the caller, and has to change
 * together with the code that returns it.
 */
#include "jni/java_log.h"

#include "jni/jni_engine.h"
#include "mesh/face_triangles.h"

namespace velmora::jni {

namespace {

using engine::Call;
using engine::Level;

// Used only to word lookupTooSmall. The size test is made by whoever calls that method, so the two
// must agree.
constexpr int kLookupTableSize = 512;

// The %f conversion takes a double; widening a float to it is exact.
double d(float value) { return static_cast<double>(value); }

// Maps an engine level to its Java argument, so kOutline is logged as slLevel. The switch has no
// default, which lets compiler warnings point at a Level added without a name; a value outside the
// enumerators falls through to "?".
const char* javaName(Level level) {
  switch (level) {
    case Level::kSoften:
      return "softLevel";
    case Level::kWhiten:
      return "whiteLevel";
    case Level::kBlurRatio:
      return "ratioLevel";
    case Level::kFace:
      return "faceLevel";
    case Level::kEye:
      return "eyeLevel";
    case Level::kOutline:
      return "slLevel";
    case Level::kFaceSize:
      return "xlLevel";
    case Level::kNose:
      return "sbLevel";
    case Level::kForehead:
      return "tbLevel";
    case Level::kEyeBulge:
      return "bulgeEyeLevel";
    case Level::kCaricature:
      return "overstateLevel";
  }
  return "?";
}

}  // namespace

// Returns string literals, so the pointer stays valid for good and nobody frees it.
const char* JavaLog::callName(Call call) {
  switch (call) {
    case Call::kCreateSlot:
      return "faceLum_makeup_init";
    case Call::kRelease:
      return "faceLum_makeup_release";
    case Call::kSetLookupImage:
      return "setLookupImage";
    case Call::kDrawFrame:
    // Both draws share one prefix, so refusals of a region draw begin with faceLum_makeup_draw
    // although its trace says faceLum_makeup_draw_v2.
    case Call::kDrawRegionFrame:
      return "faceLum_makeup_draw";
    case Call::kDrawCaricatureFrame:
      return "faceLum_makeup_draw_overstate";
    case Call::kLoadShapeModel:
      return "faceLum_makeup_load_overstatemodel";
    case Call::kSetShapeFace:
      return "faceLum_makeup_set_overstateface";
    // Several photo reports begin with the shorter "drawBitmap" instead; this name shows up where
    // a report uses callName without a photo branch, as engineGlError does.
    case Call::kBeautifyPhoto:
      return "faceLum_makeup_drawBitmap";
  }
  return "?";
}

// ---- The adapter's own lines ----

void JavaLog::getEnvFailed() const { log_.error("ERROR: GetEnv failed\n"); }
void JavaLog::apiClassNotFound(const char* className) const {
  log_.error("Native registration unable to find class '%s'", className);
}
void JavaLog::registrationFailed(int result) const {
  log_.error("ERROR: native registration failed err:%d", result);
}
void JavaLog::registerFailed(const char* className) const { log_.error("Register %s error!", className); }

// The 1 is a constant, so this line belongs on the path that turns logging on.
void JavaLog::logableOn() const { log_.error("faceLum_set_logable g_bIsLogable = %d", 1); }
void JavaLog::initTrace(int width, int height) const {
  log_.debug("faceLum_makeup_init width = %d", width);
  log_.debug("faceLum_makeup_init height = %d", height);
}
void JavaLog::lookupBitmapRefused() const { log_.error("Load filter Bitmap error!"); }
void JavaLog::releaseTrace(int index) const {
  log_.debug("faceLum_makeup_release index=%d", index);
  // A negative index stops after the first line: -1 logs "index=-1" and no destroySoftenFilter
  // line.
  if (index >= 0) log_.debug("destroySoftenFilter index = %d", index);
}
void JavaLog::setFrameBufferTrace(int handle, int frameBuffer) const {
  log_.debug("faceLum_makeup_setFrameBuffer handle = %d", handle);
  log_.debug("faceLum_makeup_setFrameBuffer frameBuffer = %d", frameBuffer);
}
void JavaLog::setUseOesTrace(int handle, int useOes) const {
  log_.debug("faceLum_makeup_setFrameBuffer handle = %d", handle);
  log_.debug("faceLum_makeup_setFrameBuffer useOES = %d", useOes);
}
void JavaLog::setSkinModelTrace(int handle, int model) const {
  log_.debug("faceLum_makeup_setSkinModel handle = %d, model = %d", handle, model);
}
void JavaLog::skinModelRefused(int handle, int model) const {
  log_.error("faceLum_makeup_setSkinModel handle = %d, model = %d return -1", handle, model);
}

void JavaLog::bitmapInfoFailed() const { log_.error("Image get info error."); }
void JavaLog::bitmapFormatRefused() const { log_.error("Image format error."); }
void JavaLog::bitmapLockFailed() const { log_.error("Image lockPixels error."); }

// Format and arguments must match one for one: ten ints, then five doubles. ratioLevel is printed
// last, after the two levels that are not part of FrameTrace.
void JavaLog::drawFrameTrace(const FrameTrace& f, float faceLevel, float eyeLevel) const {
  log_.debug(
      "faceLum_makeup_draw handle=%d, inWidth=%d, inHeight=%d, rotate=%d, flipX=%d, flipY=%d, outWidth=%d, "
      "outHeight=%d, flag=%d, textID=%d, softLevel = %f,whiteLevel = %f, faceLevel = %f, eyeLevel = %f, "
      "ratioLevel = %f",
      f.handle, f.inWidth, f.inHeight, f.rotate, f.flipX, f.flipY, f.outWidth, f.outHeight, f.flag, f.textID,
      d(f.softLevel), d(f.whiteLevel), d(faceLevel), d(eyeLevel), d(f.ratioLevel));
}
void JavaLog::drawCaricatureFrameTrace(const FrameTrace& f, float overstateLevel) const {
  log_.debug(
      "faceLum_makeup_draw_overstate handle=%d, inWidth=%d, inHeight=%d, rotate=%d, flipX=%d, flipY=%d, "
      "outWidth=%d, outHeight=%d, flag=%d, textID=%d, softLevel = %f,whiteLevel = %f, overstateLevel = %f, "
      "ratioLevel = %f",
      f.handle, f.inWidth, f.inHeight, f.rotate, f.flipX, f.flipY, f.outWidth, f.outHeight, f.flag, f.textID,
      d(f.softLevel), d(f.whiteLevel), d(overstateLevel), d(f.ratioLevel));
}
// Prints nine ints, leaving out f.flag because the region call fills it with a placeholder 0, then
// eight doubles. The pairing of fields with names (outline as slLevel, nose as sbLevel) has to
// stay the same as in javaName.
void JavaLog::drawRegionFrameTrace(const FrameTrace& f, const RegionLevels& r) const {
  log_.debug(
      "faceLum_makeup_draw_v2 handle=%d, inWidth=%d, inHeight=%d, rotate=%d, flipX=%d, flipY=%d, "
      "outWidth=%d, "
      "outHeight=%d, textID=%d, softLevel = %f,whiteLevel = %f, slLevel = %f, xlLevel = %f, sbLevel = %f, "
      "tbLevel = %f, bulgeEyeLevel = %f, ratioLevel = %f",
      f.handle, f.inWidth, f.inHeight, f.rotate, f.flipX, f.flipY, f.outWidth, f.outHeight, f.textID,
      d(f.softLevel), d(f.whiteLevel), d(r.outline), d(r.faceSize), d(r.nose), d(r.forehead), d(r.eyeBulge),
      d(f.ratioLevel));
}
void JavaLog::noFloatBufferClass(Call call) const {
  log_.error("%s no FloatBuffer class return -1", callName(call));
}
void JavaLog::noFloatBufferMethods(Call call) const {
  log_.error("%s no FloatBuffer methods return -1", callName(call));
}
// The lengths are capacities, not limits, and index is the first float that get refused. With
// capacities of 8 and a limit of 4 on one buffer, the line says float 4. It does not tell which
// buffer failed; positions are read first.
void JavaLog::bufferFloatUnreadable(Call call, int verxLength, int fragLength, int index) const {
  log_.error("%s jVerxLength=%d, jFragLength=%d, float %d unreadable return -1", callName(call), verxLength,
             fragLength, index);
}
void JavaLog::buffersMissing(Call call, bool verx, bool frag) const {
  log_.error("%s jVerx=%s, jFrag=%s return -1", callName(call), verx ? "set" : "null", frag ? "set" : "null");
}
// A length of 0 can also mean that capacity() threw, since readBuffers turns that exception into
// 0.
void JavaLog::buffersShort(Call call, int verxLength, int fragLength) const {
  log_.error("%s jVerxLength=%d, jFragLength=%d return -1", callName(call), verxLength, fragLength);
}
// Also logged for a matrix the VM could not pin: readFrameQuads tests the view's pointer, which is
// null in both cases.
void JavaLog::matrixMissing(Call call) const { log_.error("%s jMatrix=null return -1", callName(call)); }
void JavaLog::matrixShort(Call call, int length) const {
  log_.error("%s jMatrixLength=%d return -1", callName(call), length);
}

// Takes loose values instead of a FrameTrace, as a photo has no handle, texture or separate output
// size to log.
void JavaLog::drawBitmapTrace(int width, int height, int flag, int flipX, int pointFlipX, int pointFlipY,
                              float softLevel, float whiteLevel, float faceLevel, float eyeLevel,
                              float ratioLevel) const {
  log_.debug(
      "faceLum_makeup_drawBitmap width=%d, height=%d, flag=%d, flipX=%d, pointFlipX=%d, pointFlipY=%d, "
      "softLevel = %f,whiteLevel = %f, faceLevel = %f, eyeLevel=%f, ratioLevel = %f",
      width, height, flag, flipX, pointFlipX, pointFlipY, d(softLevel), d(whiteLevel), d(faceLevel),
      d(eyeLevel), d(ratioLevel));
}
void JavaLog::photoBitmapRefused() const { log_.error("Load image Bitmap error!"); }
// The accepted models are written out here, apart from the SkinModel type, so a new model needs
// this line changed too.
void JavaLog::photoSkinModelRefused(int model) const {
  log_.error("drawBitmap: skin model %d is not one of %d, %d, %d", model, 0, 1, 2);
}
// The long long parameter is what makes %lld right, whichever 64-bit type the caller holds.
void JavaLog::memoryBudgetRefused(long long bytes) const {
  log_.error("PhotoSettings.setMemoryBudget: %lld bytes is not a budget", bytes);
}

void JavaLog::modelPathNull() const {
  log_.error("faceLum_makeup_load_overstatemodel modelFile = null return -1");
}
// The path must not be null, as it goes to %s; modelPathNull is the line for that case.
void JavaLog::modelTrace(const char* path) const {
  log_.debug("faceLum_makeup_load_overstatemodel modelFile = %s", path);
}
void JavaLog::modelPathUnreadable() const {
  log_.error("faceLum_makeup_load_overstatemodel cannot read the path return -1");
}
void JavaLog::faceTrace(const char* path) const {
  log_.error("faceLum_makeup_set_overstateface overstateFaceFile = %s", path);
}
void JavaLog::facePathUnreadable() const {
  log_.error("faceLum_makeup_set_overstateface cannot read the path, no face set");
}

// ---- The engine's reports ----

const char* JavaReport::photoCallName() const { return "drawBitmap"; }

// A 256x256 image passed to setLookupImage gives "setLookupImage 256x256 cannot hold the 512x512
// lookup table".
void JavaReport::lookupTooSmall(Call call, int width, int height) {
  log_.error("%s %dx%d cannot hold the %dx%d lookup table", JavaLog::callName(call), width, height,
             kLookupTableSize, kLookupTableSize);
}
// GL keeps an error flagged until glGetError reads it, so one raised by earlier GL code can
// surface here. The text assigns it to the caller and names no return code.
void JavaReport::callerGlError(Call call, unsigned code) {
  log_.error("%s GL error 0x%x was pending before the call: the caller's", JavaLog::callName(call), code);
}
// Prints javaCode(status), the mapping the draw natives also return through, so the logged number
// is the one Java receives: kBadImage appears as -2.
void JavaReport::engineGlError(Call call, unsigned code, const char* stage, Status status) {
  log_.error("%s GL error 0x%x %s return %d", JavaLog::callName(call), code, stage, javaCode(status));
}
// A GL context is current per thread, so one bound on another thread still gives the "no GL
// context" text.
void JavaReport::contextUnusable(Call call, bool current) {
  log_.error("%s %s; no slot is made return -3", JavaLog::callName(call),
             current ? "the current GL context cannot build the camera programs"
                     : "no GL context is current on this thread");
}
void JavaReport::slotNotLive(Call call) { log_.error("%s return -2", JavaLog::callName(call)); }
// Both ends of the printed range are allowed sizes; the upper one comes from the engine with each
// report.
void JavaReport::outputSizeRefused(Call call, int width, int height, int maxWidth, int maxHeight) {
  log_.error("%s outWidth=%d, outHeight=%d outside 1x1..%dx%d return -1", JavaLog::callName(call), width,
             height, maxWidth, maxHeight);
}
// Tells of a replaced value rather than a refusal, so there is no return code. A bad kNose is
// logged under sbLevel.
void JavaReport::levelNotFinite(Call call, Level level, float value) {
  log_.error("%s %s = %f is not finite, drawn as 0", JavaLog::callName(call), javaName(level), d(value));
}
// The photo text covers short and unreadable arrays alike and leaves out the length. The camera
// text prints it, and a null jPoints arrives as 0 floats.
void JavaReport::landmarksTooShort(Call call, std::size_t floatCount) {
  if (call == Call::kBeautifyPhoto) {
    log_.error("drawBitmap: the landmark array is shorter than %d floats or unreadable; no reshape",
               mesh::kLandmarkFloats);
  } else {
    // The cast is needed for %d, as size_t is wider than int on 64-bit targets.
    log_.error("%s jPointsLength=%d, needs %d: drawn without a face", JavaLog::callName(call),
               static_cast<int>(floatCount), mesh::kLandmarkFloats);
  }
}
// index is a subscript of the Java float array, so it counts floats and not points.
void JavaReport::landmarkNotFinite(Call call, int index, float value) {
  log_.error("%s jPoints[%d] = %f is not finite: drawn without a face", JavaLog::callName(call), index,
             d(value));
}
void JavaReport::landmarkFrameEmpty(Call call, int width, int height) {
  if (call == Call::kBeautifyPhoto) {
    log_.error("drawBitmap: landmark frame %dx%d is empty; no reshape", width, height);
  } else {
    log_.error("%s landmark frame %dx%d: drawn without a face", JavaLog::callName(call), width, height);
  }
}
// drawnShare is a fraction: 0.25 is logged as 25%, without decimals. Nothing here remembers faces,
// so the "once per face" in the text is for the engine to keep.
void JavaReport::warpDrawnBack(Call call, float drawnShare) {
  log_.info("%s the face's warp would fold its mesh: drawn at %.0f%% of its strength (said once per face)",
            call == Call::kBeautifyPhoto ? "drawBitmap:" : JavaLog::callName(call), 100.0 * d(drawnShare));
}
void JavaReport::regionFrame(int frameWidth, int frameHeight, int rotate) {
  log_.debug("inWidth=%d, inHeight=%d, rotate=%d", frameWidth, frameHeight, rotate);
}
void JavaReport::regionFace(const RegionLevels& levels, int frameWidth, int frameHeight) {
  log_.debug("bulgeEyeLevel = %f", d(levels.eyeBulge));
  log_.debug("slLevel = %f", d(levels.outline));
  log_.debug("xlLevel = %f", d(levels.faceSize));
  log_.debug("sbLevel = %f", d(levels.nose));
  log_.debug("tbLevel = %f", d(levels.forehead));
  log_.debug("inWidth = %d", frameWidth);
  log_.debug("inHeight = %d", frameHeight);
}
// The %zu conversion fits size_t on 32-bit and 64-bit targets.
void JavaReport::photoUnusable(int width, int height, std::size_t rowStride) {
  log_.error("drawBitmap: unusable bitmap %dx%d, stride %zu", width, height, rowStride);
  // Same words as JavaLog::photoBitmapRefused, so one search finds both refusals; change them
  // together.
  log_.error("Load image Bitmap error!");
}
void JavaReport::photoFlagRefused(int flags) { log_.error("drawBitmap: flag %d is not one of 0..3", flags); }
// The path is not printed, because %s would stop at the NUL and show a shorter one. Any call other
// than kLoadShapeModel gets the face wording.
void JavaReport::pathHoldsNul(Call call) {
  if (call == Call::kLoadShapeModel) {
    log_.error("faceLum_makeup_load_overstatemodel the path holds a NUL character return -1");
  } else {
    log_.error("faceLum_makeup_set_overstateface the path holds a NUL character, no face set");
  }
}
// describeRefusal's temporary string lives until the end of this statement, so its c_str() is
// valid during the log call; keeping the pointer for later would leave it dangling.
void JavaReport::pointFileRefused(Call call, const char* path, shape::PointFileStatus status, int linesRead) {
  log_.error("%s %s, %s", JavaLog::callName(call), shape::describeRefusal(path, status, linesRead).c_str(),
             call == Call::kLoadShapeModel ? "the previous model stays, return -1" : "no face set");
}

}  // namespace velmora::jni
