#include "jvm.h"

#include <gtest/gtest.h>

#include <mutex>

namespace testjvm {

namespace {

JavaVM* g_vm = nullptr;
std::once_flag g_vmOnce;

void createVm() {
  JavaVM* existing = nullptr;
  jsize count = 0;
  if (JNI_GetCreatedJavaVMs(&existing, 1, &count) == JNI_OK && count > 0) {
    g_vm = existing;
    return;
  }
  std::string classPath = std::string("-Djava.class.path=") + VELMORA_TEST_CLASSPATH;
  std::string libraryPath = std::string("-Djava.library.path=") + VELMORA_LIBRARY_DIR;
  JavaVMOption options[] = {
      {const_cast<char*>(classPath.c_str()), nullptr},
      {const_cast<char*>(libraryPath.c_str()), nullptr},
      // Catches JNI misuse (pending exceptions, wrong types) in the engine and in the tests.
      {const_cast<char*>("-Xcheck:jni"), nullptr},
  };
  JavaVMInitArgs args = {};
  args.version = JNI_VERSION_1_8;
  args.nOptions = static_cast<jint>(sizeof options / sizeof options[0]);
  args.options = options;
  args.ignoreUnrecognized = JNI_FALSE;
  JNIEnv* env = nullptr;
  jint result = JNI_CreateJavaVM(&g_vm, reinterpret_cast<void**>(&env), &args);
  if (result != JNI_OK) {
    g_vm = nullptr;
    ADD_FAILURE() << "JNI_CreateJavaVM failed: " << result;
  }
}

jclass findClass(const char* name) {
  JNIEnv* e = env();
  jclass cls = e->FindClass(name);
  std::string error;
  if (takeException(&error) || cls == nullptr) {
    ADD_FAILURE() << "class " << name << " not found: " << error;
    return nullptr;
  }
  return cls;
}

jobject bitmapConfig(BitmapConfig config) {
  JNIEnv* e = env();
  jclass configClass = findClass("android/graphics/Bitmap$Config");
  if (configClass == nullptr) {
    return nullptr;
  }
  const char* name = config == BitmapConfig::ARGB_8888 ? "ARGB_8888"
                     : config == BitmapConfig::RGB_565 ? "RGB_565"
                                                       : "ALPHA_8";
  jfieldID field = e->GetStaticFieldID(configClass, name, "Landroid/graphics/Bitmap$Config;");
  jobject value = field != nullptr ? e->GetStaticObjectField(configClass, field) : nullptr;
  takeException();
  e->DeleteLocalRef(configClass);
  return value;
}

int callIntMethod(jobject object, const char* name) {
  JNIEnv* e = env();
  jclass cls = e->GetObjectClass(object);
  jmethodID method = e->GetMethodID(cls, name, "()I");
  e->DeleteLocalRef(cls);
  int value = method != nullptr ? e->CallIntMethod(object, method) : 0;
  std::string error;
  if (takeException(&error)) {
    ADD_FAILURE() << name << " threw " << error;
  }
  return value;
}

// Calls copyPixelsFromBuffer or copyPixelsToBuffer with a heap ByteBuffer over bytes.
void copyPixels(jobject bitmap, const char* method, std::vector<uint8_t>& bytes, bool copyBack) {
  JNIEnv* e = env();
  jbyteArray array = e->NewByteArray(static_cast<jsize>(bytes.size()));
  e->SetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()), reinterpret_cast<const jbyte*>(bytes.data()));
  jclass byteBufferClass = findClass("java/nio/ByteBuffer");
  jmethodID wrap = e->GetStaticMethodID(byteBufferClass, "wrap", "([B)Ljava/nio/ByteBuffer;");
  jobject buffer = e->CallStaticObjectMethod(byteBufferClass, wrap, array);
  jclass bitmapClass = e->GetObjectClass(bitmap);
  jmethodID copy = e->GetMethodID(bitmapClass, method, "(Ljava/nio/Buffer;)V");
  e->CallVoidMethod(bitmap, copy, buffer);
  std::string error;
  if (takeException(&error)) {
    ADD_FAILURE() << method << " threw " << error;
  } else if (copyBack) {
    e->GetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()), reinterpret_cast<jbyte*>(bytes.data()));
  }
  e->DeleteLocalRef(bitmapClass);
  e->DeleteLocalRef(buffer);
  e->DeleteLocalRef(byteBufferClass);
  e->DeleteLocalRef(array);
}

}  // namespace

JavaVM* vm() {
  std::call_once(g_vmOnce, createVm);
  return g_vm;
}

JNIEnv* env() {
  JavaVM* javaVm = vm();
  if (javaVm == nullptr) {
    return nullptr;
  }
  JNIEnv* e = nullptr;
  if (javaVm->GetEnv(reinterpret_cast<void**>(&e), JNI_VERSION_1_8) == JNI_EDETACHED) {
    javaVm->AttachCurrentThread(reinterpret_cast<void**>(&e), nullptr);
  }
  return e;
}

bool loadVelmora() {
  static bool loaded = false;
  if (loaded) {
    return true;
  }
  JNIEnv* e = env();
  if (e == nullptr) {
    ADD_FAILURE() << "no Java VM";
    return false;
  }
  jclass systemClass = findClass("java/lang/System");
  jmethodID loadLibrary = e->GetStaticMethodID(systemClass, "loadLibrary", "(Ljava/lang/String;)V");
  jstring name = e->NewStringUTF("velmora");
  e->CallStaticVoidMethod(systemClass, loadLibrary, name);
  e->DeleteLocalRef(name);
  e->DeleteLocalRef(systemClass);
  std::string error;
  if (takeException(&error)) {
    ADD_FAILURE() << "System.loadLibrary(\"velmora\") threw " << error;
    return false;
  }
  loaded = true;
  return true;
}

bool takeException(std::string* description) {
  JNIEnv* e = env();
  if (e == nullptr || !e->ExceptionCheck()) {
    return false;
  }
  jthrowable thrown = e->ExceptionOccurred();
  e->ExceptionClear();
  if (description != nullptr) {
    jclass throwableClass = e->GetObjectClass(thrown);
    jmethodID toString = e->GetMethodID(throwableClass, "toString", "()Ljava/lang/String;");
    auto text = static_cast<jstring>(e->CallObjectMethod(thrown, toString));
    if (e->ExceptionCheck()) {
      e->ExceptionClear();
      *description = "(exception without description)";
    } else if (text != nullptr) {
      const char* chars = e->GetStringUTFChars(text, nullptr);
      *description = chars;
      e->ReleaseStringUTFChars(text, chars);
      e->DeleteLocalRef(text);
    }
    e->DeleteLocalRef(throwableClass);
  }
  e->DeleteLocalRef(thrown);
  return true;
}

jclass apiClass() { return findClass("com/norvi/makeup/gpu/NvMakeUpApi"); }

jfloatArray floatArray(const std::vector<float>& values) {
  JNIEnv* e = env();
  jfloatArray array = e->NewFloatArray(static_cast<jsize>(values.size()));
  e->SetFloatArrayRegion(array, 0, static_cast<jsize>(values.size()), values.data());
  return array;
}

jobject floatBuffer(const std::vector<float>& values) {
  JNIEnv* e = env();
  jfloatArray array = floatArray(values);
  jclass bufferClass = findClass("java/nio/FloatBuffer");
  jmethodID wrap = e->GetStaticMethodID(bufferClass, "wrap", "([F)Ljava/nio/FloatBuffer;");
  jobject buffer = e->CallStaticObjectMethod(bufferClass, wrap, array);
  takeException();
  e->DeleteLocalRef(bufferClass);
  e->DeleteLocalRef(array);
  return buffer;
}

jobject createBitmap(int width, int height, BitmapConfig config) {
  JNIEnv* e = env();
  jclass bitmapClass = findClass("android/graphics/Bitmap");
  jobject configValue = bitmapConfig(config);
  if (bitmapClass == nullptr || configValue == nullptr) {
    return nullptr;
  }
  jmethodID create = e->GetStaticMethodID(bitmapClass, "createBitmap",
                                          "(IILandroid/graphics/Bitmap$Config;)Landroid/graphics/Bitmap;");
  jobject bitmap = e->CallStaticObjectMethod(bitmapClass, create, width, height, configValue);
  std::string error;
  if (takeException(&error)) {
    ADD_FAILURE() << "createBitmap threw " << error;
    bitmap = nullptr;
  }
  e->DeleteLocalRef(configValue);
  e->DeleteLocalRef(bitmapClass);
  return bitmap;
}

void setBitmapPixels(jobject bitmap, const std::vector<uint8_t>& rgba) {
  const size_t width = static_cast<size_t>(callIntMethod(bitmap, "getWidth"));
  const size_t height = static_cast<size_t>(callIntMethod(bitmap, "getHeight"));
  const size_t rowBytes = static_cast<size_t>(callIntMethod(bitmap, "getRowBytes"));
  const size_t tightRow = width * 4;
  if (rgba.size() != tightRow * height || rowBytes < tightRow) {
    ADD_FAILURE() << "setBitmapPixels: " << rgba.size() << " bytes for a " << width << "x" << height
                  << " bitmap with rows of " << rowBytes;
    return;
  }
  std::vector<uint8_t> bytes(rowBytes * height, 0);
  for (size_t row = 0; row < height; ++row) {
    std::copy(rgba.begin() + static_cast<std::ptrdiff_t>(row * tightRow),
              rgba.begin() + static_cast<std::ptrdiff_t>((row + 1) * tightRow),
              bytes.begin() + static_cast<std::ptrdiff_t>(row * rowBytes));
  }
  copyPixels(bitmap, "copyPixelsFromBuffer", bytes, false);
}

std::vector<uint8_t> bitmapPixels(jobject bitmap) {
  const size_t width = static_cast<size_t>(callIntMethod(bitmap, "getWidth"));
  const size_t height = static_cast<size_t>(callIntMethod(bitmap, "getHeight"));
  const size_t rowBytes = static_cast<size_t>(callIntMethod(bitmap, "getRowBytes"));
  const size_t tightRow = width * 4;
  if (rowBytes < tightRow) {
    ADD_FAILURE() << "bitmapPixels needs 4 bytes per pixel";
    return {};
  }
  std::vector<uint8_t> bytes(rowBytes * height, 0);
  copyPixels(bitmap, "copyPixelsToBuffer", bytes, true);
  std::vector<uint8_t> rgba(tightRow * height);
  for (size_t row = 0; row < height; ++row) {
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(row * rowBytes),
              bytes.begin() + static_cast<std::ptrdiff_t>(row * rowBytes + tightRow),
              rgba.begin() + static_cast<std::ptrdiff_t>(row * tightRow));
  }
  return rgba;
}

void recycleBitmap(jobject bitmap) {
  JNIEnv* e = env();
  jclass cls = e->GetObjectClass(bitmap);
  jmethodID recycle = e->GetMethodID(cls, "recycle", "()V");
  e->CallVoidMethod(bitmap, recycle);
  takeException();
  e->DeleteLocalRef(cls);
}

}  // namespace testjvm
