/*
 * Gives tests one Java VM per process and the helpers that call Java through it. vm() creates or
 * adopts the VM once, env() attaches the calling thread when needed, and the helpers fetch their
 * environment from env(), so no set-up call has to come first. takeException() clears what Java
 * threw, and many helpers turn its text into a gtest failure. The library is loaded through a
 * small class whose bytes are assembled here and defined in the application class loader. Helpers
 * that return Java objects hand out local references, valid only on the calling thread.
 */
#include "jvm.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "java_vm.h"

namespace testjvm {

namespace {

// Written by createVm() under g_vmOnce. After a failed creation it stays null, since call_once
// does not run a function again that returned normally.
JavaVM* g_vm = nullptr;
std::once_flag g_vmOnce;

void createVm() {
  JavaVM* existing = nullptr;
  jsize count = 0;
  // A process can hold only one Java VM, so one that already exists is adopted, with whatever
  // class path and options it was started with.
  if (JNI_GetCreatedJavaVMs(&existing, 1, &count) == JNI_OK && count > 0) {
    g_vm = existing;
    return;
  }
  // This environment belongs to the creating thread alone, so it is not kept; env() asks the VM
  // for the caller's own.
  JNIEnv* env = nullptr;
  g_vm = createJavaVm(VELMORA_TEST_CLASSPATH, VELMORA_LIBRARY_DIR, &env);
  if (g_vm == nullptr) {
    ADD_FAILURE() << "JNI_CreateJavaVM failed";
  }
}

jclass findClass(const char* name) {
  JNIEnv* e = env();
  jclass cls = e->FindClass(name);
  std::string error;
  // takeException() stands first so that the pending error is cleared whatever FindClass returned;
  // JNI permits very few calls while an exception is pending.
  if (takeException(&error) || cls == nullptr) {
    ADD_FAILURE() << "class " << name << " not found: " << error;
    return nullptr;
  }
  return cls;
}

// Reads the enum constant as a static field of the nested class. A missing field leaves an
// exception pending, which is cleared below, and the result is null without a failure of its own.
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
  // DeleteLocalRef is one of the calls JNI allows while an exception is pending, so it may come
  // before the check of the method lookup.
  e->DeleteLocalRef(cls);
  // A missing method yields 0 and still fails the test, because the lookup's exception is picked
  // up below.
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
  // The ByteBuffer wraps this array rather than copying it, so whatever the bitmap writes into the
  // buffer can be read back from the array afterwards.
  jbyteArray array = e->NewByteArray(static_cast<jsize>(bytes.size()));
  e->SetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()),
                        reinterpret_cast<const jbyte*>(bytes.data()));
  jclass byteBufferClass = findClass("java/nio/ByteBuffer");
  jmethodID wrap = e->GetStaticMethodID(byteBufferClass, "wrap", "([B)Ljava/nio/ByteBuffer;");
  jobject buffer = e->CallStaticObjectMethod(byteBufferClass, wrap, array);
  takeException();
  jclass bitmapClass = e->GetObjectClass(bitmap);
  jmethodID copy = e->GetMethodID(bitmapClass, method, "(Ljava/nio/Buffer;)V");
  e->CallVoidMethod(bitmap, copy, buffer);
  std::string error;
  if (takeException(&error)) {
    ADD_FAILURE() << method << " threw " << error;
  } else if (copyBack) {
    // Java worked on its own copy of the bytes, so they are fetched only when the bitmap was the
    // source. After an exception the caller's vector keeps its earlier content.
    e->GetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()), reinterpret_cast<jbyte*>(bytes.data()));
  }
  e->DeleteLocalRef(bitmapClass);
  e->DeleteLocalRef(buffer);
  e->DeleteLocalRef(byteBufferClass);
  e->DeleteLocalRef(array);
}

// Big-endian, as class files are.
class ClassWriter {
 public:
  // Each writer returns the object, so the fields of a structure can be chained in file order.
  ClassWriter& u1(uint8_t value) {
    bytes_.push_back(value);
    return *this;
  }
  // High byte first: 49 is written as 0x00, 0x31.
  ClassWriter& u2(uint16_t value) {
    return u1(static_cast<uint8_t>(value >> 8)).u1(static_cast<uint8_t>(value));
  }
  ClassWriter& u4(uint32_t value) {
    return u2(static_cast<uint16_t>(value >> 16)).u2(static_cast<uint16_t>(value));
  }
  ClassWriter& raw(const std::vector<uint8_t>& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  // A CONSTANT_Utf8 entry (the texts here are ASCII).
  ClassWriter& utf8(const std::string& text) {
    // Tag 1, then the length in bytes as two bytes, which limits a text to 65535 bytes.
    u1(1).u2(static_cast<uint16_t>(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// A class of the application class loader whose load() calls System.loadLibrary("velmora"), so the
// library is found on java.library.path and its JNI_OnLoad looks classes up through that loader,
// as for an app's own class. (Called straight from native code, loadLibrary would search only the
// JDK's own folder.) Class file version 49 needs no stack map.
std::vector<uint8_t> loaderClassFile() {
  constexpr uint8_t kClass = 7, kString = 8, kMethodref = 10, kNameAndType = 12;
  constexpr uint16_t kPublicSuper = 0x21, kPublicStatic = 0x09;
  // ldc #6 ("velmora"); invokestatic #12 (System.loadLibrary); return
  const std::vector<uint8_t> code = {0x12, 6, 0xB8, 0, 12, 0xB1};
  ClassWriter c;
  // The count is one more than the number of entries, because index 0 is reserved. An entry's
  // index is its place in the writes below, so inserting one renumbers all later entries and the
  // references to them, including the two in the bytecode above.
  c.u4(0xCAFEBABE).u2(0).u2(49).u2(16);                         // version 49.0; constants 1..15
  c.utf8("VelmoraLibraryLoader").u1(kClass).u2(1);              // 1, 2
  c.utf8("java/lang/Object").u1(kClass).u2(3);                  // 3, 4
  c.utf8("velmora").u1(kString).u2(5);                          // 5, 6
  c.utf8("java/lang/System").u1(kClass).u2(7);                  // 7, 8
  c.utf8("loadLibrary").utf8("(Ljava/lang/String;)V");          // 9, 10
  c.u1(kNameAndType).u2(9).u2(10).u1(kMethodref).u2(8).u2(11);  // 11, 12
  c.utf8("load").utf8("()V").utf8("Code");                      // 13, 14, 15
  // The last value is the method count: one, load().
  c.u2(kPublicSuper).u2(2).u2(4).u2(0).u2(0).u2(1);             // this, super, no interfaces or fields
  c.u2(kPublicStatic).u2(13).u2(14).u2(1);                      // load()V with one attribute: its code
  // Code: max stack 1, no locals
  c.u2(15).u4(static_cast<uint32_t>(12 + code.size())).u2(1).u2(0).u4(static_cast<uint32_t>(code.size()));
  // These two counts complete the 12 fixed bytes in the attribute length above: 2 for the stack, 2
  // for the locals, 4 for the code length and 4 here. With 6 bytes of code the length is 18.
  c.raw(code).u2(0).u2(0);  // no exception table, no attributes
  c.u2(0);                  // no class attributes
  return c.bytes();
}

// Returns a local reference that the caller releases.
jobject systemClassLoader() {
  JNIEnv* e = env();
  jclass loaderClass = findClass("java/lang/ClassLoader");
  jmethodID get = e->GetStaticMethodID(loaderClass, "getSystemClassLoader", "()Ljava/lang/ClassLoader;");
  jobject loader = e->CallStaticObjectMethod(loaderClass, get);
  takeException();
  e->DeleteLocalRef(loaderClass);
  return loader;
}

}  // namespace

// Reports trouble as text instead of failing the test, which leaves the caller to decide whether a
// refusal was expected; loadVelmora() turns the text into a failure.
std::string tryLoadVelmora() {
  JNIEnv* e = env();
  if (e == nullptr) {
    return "no Java VM";
  }
  // When JNI_OnLoad refuses, the VM unloads the library and then logs its name from the freed
  // link map (a use after free in the VM itself); kept loaded here, the unload does nothing.
  static void* const resident =
      dlopen((std::string(VELMORA_LIBRARY_DIR) + "/libvelmora.so").c_str(), RTLD_NOW | RTLD_NODELETE);
  if (resident == nullptr) {
    return std::string("cannot load libvelmora.so: ") + dlerror();
  }
  // Kept across calls because a class loader refuses to define the same name twice. It stays null
  // when defining fails, so the next call tries again.
  static jclass loaderClass = nullptr;
  if (loaderClass == nullptr) {
    jobject loader = systemClassLoader();
    const std::vector<uint8_t> bytes = loaderClassFile();
    jclass defined =
        e->DefineClass("VelmoraLibraryLoader", loader, reinterpret_cast<const jbyte*>(bytes.data()),
                       static_cast<jsize>(bytes.size()));
    e->DeleteLocalRef(loader);
    std::string error;
    if (takeException(&error) || defined == nullptr) {
      return "cannot define the loader class: " + error;
    }
    // A local reference would be valid on this thread only, while the static is used by later
    // calls from whichever thread makes them.
    loaderClass = static_cast<jclass>(e->NewGlobalRef(defined));
    e->DeleteLocalRef(defined);
  }
  // This runs on later calls too. Loading a library that the same class loader already holds does
  // nothing in Java, so after a success the result stays empty, while a refused load is attempted
  // anew.
  jmethodID load = e->GetStaticMethodID(loaderClass, "load", "()V");
  e->CallStaticVoidMethod(loaderClass, load);
  std::string error;
  if (takeException(&error)) {
    // The description can be empty when toString() returned null; a word has to stand in for it,
    // since an empty result means success.
    return error.empty() ? std::string("exception") : error;
  }
  return {};
}

JavaVM* vm() {
  // Threads that arrive during the first call wait here until the VM exists or has failed.
  std::call_once(g_vmOnce, createVm);
  return g_vm;
}

JNIEnv* env() {
  JavaVM* javaVm = vm();
  if (javaVm == nullptr) {
    return nullptr;
  }
  JNIEnv* e = nullptr;
  // The thread that created the VM is attached already and gets its environment from GetEnv;
  // another thread is attached on its first call.
  if (javaVm->GetEnv(reinterpret_cast<void**>(&e), JNI_VERSION_1_8) == JNI_EDETACHED) {
    javaVm->AttachCurrentThread(reinterpret_cast<void**>(&e), nullptr);
  }
  return e;
}

bool loadVelmora() {
  // Set only after a success, so a failed load is tried and reported again by the next test that
  // asks.
  static bool loaded = false;
  if (loaded) {
    return true;
  }
  JNIEnv* e = env();
  if (e == nullptr) {
    ADD_FAILURE() << "no Java VM";
    return false;
  }
  std::string error = tryLoadVelmora();
  if (!error.empty()) {
    ADD_FAILURE() << "System.loadLibrary(\"velmora\") threw " << error;
    return false;
  }
  loaded = true;
  return true;
}

// Leaves the description untouched when nothing was pending or toString() returned null, so
// callers pass in an empty string. Without a description the exception is simply dropped.
bool takeException(std::string* description) {
  JNIEnv* e = env();
  if (e == nullptr || !e->ExceptionCheck()) {
    return false;
  }
  jthrowable thrown = e->ExceptionOccurred();
  // Clearing has to come before the calls that build the description, which are not allowed with
  // an exception pending; the local reference keeps the throwable usable.
  e->ExceptionClear();
  if (description != nullptr) {
    jclass throwableClass = e->GetObjectClass(thrown);
    jmethodID toString = e->GetMethodID(throwableClass, "toString", "()Ljava/lang/String;");
    auto text = static_cast<jstring>(e->CallObjectMethod(thrown, toString));
    // toString() is Java code and may throw as well; that second exception must not stay pending
    // for the caller.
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

// Copies the values, so later changes to the vector do not reach Java.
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
  // The buffer itself keeps its backing array alive, so this reference can go.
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
  // The descriptor takes two ints and a Bitmap.Config and returns a Bitmap.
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
  // The row test also turns away formats with fewer bytes per pixel: rows of 20 bytes for 10
  // pixels fall short of the 40 needed.
  if (rgba.size() != tightRow * height || rowBytes < tightRow) {
    ADD_FAILURE() << "setBitmapPixels: " << rgba.size() << " bytes for a " << width << "x" << height
                  << " bitmap with rows of " << rowBytes;
    return;
  }
  // The bitmap's rows may be longer than its pixels, and the buffer has to follow that stride. For
  // 3 pixels in 16-byte rows, the second row moves from offset 12 to offset 16 and the 4 bytes
  // between stay zero.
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
  // Holds whole rows with their padding, which the loop below drops. If the copy throws, the test
  // fails and the pixels returned are these zeros.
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
  // An exception from recycle() is cleared without failing the test; the bitmap reference stays
  // with the caller.
  takeException();
  e->DeleteLocalRef(cls);
}

std::vector<float> landmarksFrom68(const std::vector<float>& xy136) {
  JNIEnv* e = env();
  jclass adapter = e->FindClass("com/norvi/makeup/gpu/LandmarkAdapter");
  jmethodID from68 = adapter != nullptr ? e->GetStaticMethodID(adapter, "from68", "([F)[F") : nullptr;
  // A missing class and a missing method both arrive here as a null id with an exception pending,
  // which has to be cleared before returning.
  if (from68 == nullptr) {
    takeException();
    ADD_FAILURE() << "no LandmarkAdapter.from68";
    return {};
  }
  jfloatArray in = floatArray(xy136);
  auto out = static_cast<jfloatArray>(e->CallStaticObjectMethod(adapter, from68, in));
  std::vector<float> points;
  std::string error;
  if (takeException(&error) || out == nullptr) {
    ADD_FAILURE() << "from68 failed: " << error;
  } else {
    // Sized from the array Java returned, so a wrong point count reaches the test instead of being
    // hidden.
    points.resize(static_cast<size_t>(e->GetArrayLength(out)));
    e->GetFloatArrayRegion(out, 0, static_cast<jsize>(points.size()), points.data());
    e->DeleteLocalRef(out);
  }
  e->DeleteLocalRef(in);
  e->DeleteLocalRef(adapter);
  return points;
}

}  // namespace testjvm
