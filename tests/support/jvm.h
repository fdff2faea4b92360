#pragma once

#include <jni.h>

#include <string>
#include <vector>

namespace testjvm {

// The process's Java VM (created on first use with the test program's class path and
// -Djava.library.path at the library's folder), attached to the calling thread.
JNIEnv* env();
JavaVM* vm();

// System.loadLibrary("velmora") once per process; returns false with a failure if it threw.
bool loadVelmora();
// System.loadLibrary("velmora") from a class of the application class loader, as an app does;
// returns what it threw, or an empty string.
std::string tryLoadVelmora();

// Clears and describes a pending Java exception; returns true if there was one.
bool takeException(std::string* description = nullptr);

// Local references for calling the native API.
jclass apiClass();  // com/norvi/makeup/gpu/NvMakeUpApi
jfloatArray floatArray(const std::vector<float>& values);
jobject floatBuffer(const std::vector<float>& values);  // FloatBuffer.wrap(float[])

// Host Bitmaps (android.graphics.Bitmap stand-in).
enum class BitmapConfig { ARGB_8888, RGB_565, ALPHA_8 };
jobject createBitmap(int width, int height, BitmapConfig config);
// Tightly packed RGBA rows, top first, copied in and out with copyPixelsFromBuffer/ToBuffer.
void setBitmapPixels(jobject bitmap, const std::vector<uint8_t>& rgba);
std::vector<uint8_t> bitmapPixels(jobject bitmap);
void recycleBitmap(jobject bitmap);

// The engine's 95 landmarks (190 floats) from 68 points (136 floats), through
// com.norvi.makeup.gpu.LandmarkAdapter.from68. Fails the test and returns nothing on error.
std::vector<float> landmarksFrom68(const std::vector<float>& xy136);

}  // namespace testjvm
