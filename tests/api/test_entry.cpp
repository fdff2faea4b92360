/*
 * Checks how the native library is entered from the VM: what loading it does and whether the Java
 * API class is wired to it. The first test runs the load hook a second time on the live VM. The
 * second reads the class by reflection and compares its native methods with the table of names and
 * signatures. The third calls through that same table and treats a thrown exception as a failed
 * binding. Each test first makes sure the library is loaded, since the lookups and calls depend on
 * it.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <jni.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "host/log_capture.h"
#include "jvm.h"

namespace {

// The library's one exported function, from the copy the VM loaded.
jint callOnLoadAgain(JavaVM* vm) {
  // The path has to name the very file the VM loaded, because RTLD_NOLOAD maps nothing new: it
  // returns a handle only for a library already resident, and null otherwise.
  const std::string path = std::string(VELMORA_LIBRARY_DIR) + "/libvelmora.so";
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(library, nullptr) << "the VM has not loaded " << path;
  if (library == nullptr) return -1;
  // The symbol is looked up at run time through the handle, so the test enters the same hook the
  // VM calls on load.
  auto onLoad = reinterpret_cast<jint (*)(JavaVM*, void*)>(dlsym(library, "JNI_OnLoad"));
  EXPECT_NE(onLoad, nullptr);
  const jint result = onLoad != nullptr ? onLoad(vm, nullptr) : -1;
  // Gives back only the reference that dlopen added. The VM still holds its own, so the library
  // stays mapped and its natives stay callable.
  dlclose(library);
  return result;
}

// A name with its JNI descriptor. The descriptor has to match the Java declaration exactly, as
// GetStaticMethodID looks methods up by both.
struct NativeMethod {
  const char* name;
  const char* signature;
};

// The Java API as an app sees it: every one of these must be a static native bound by the library.
const NativeMethod kApiMethods[] = {
    {"drawFrame", "(IIIIIIIIIILjava/nio/FloatBuffer;Ljava/nio/FloatBuffer;[F[FFFFFF)I"},
    {"drawFrameV2", "(IIIIIIIIILjava/nio/FloatBuffer;Ljava/nio/FloatBuffer;[F[FFFFFFFFF)I"},
    {"drawOverstateFrame", "(IIIIIIIIIILjava/nio/FloatBuffer;Ljava/nio/FloatBuffer;[F[FFFFF)I"},
    {"setUseOES", "(II)I"},
    {"release", "(I)I"},
    {"init", "(Landroid/graphics/Bitmap;II)I"},
    {"drawBitmap", "(Landroid/graphics/Bitmap;IIIIII[FFFFFF)I"},
    {"setFrameBuffer", "(II)I"},
    {"loadOverstateModel", "(Ljava/lang/String;)I"},
    {"setOverstateFace", "(Ljava/lang/String;)V"},
    {"setLogable", "(Z)V"},
    {"getVersion", "()Ljava/lang/String;"},
};

// Capture starts before the load and ends after the repeated hook, so a line logged by either
// makes the final check fail. The expected 0x00010004 is JNI_VERSION_1_4: major 1 in the high
// half, minor 4 in the low.
TEST(LibraryEntry, LoadRegistersQuietlyAndReportsJni14) {
  host::startLogCapture();
  ASSERT_TRUE(testjvm::loadVelmora());
  // Registering again on the live VM goes through the same steps and answers the version.
  EXPECT_EQ(callOnLoadAgain(testjvm::vm()), 0x00010004);
  EXPECT_TRUE(host::stopLogCapture().empty());
}

TEST(LibraryEntry, EveryApiMethodIsAStaticNative) {
  ASSERT_TRUE(testjvm::loadVelmora());
  JNIEnv* env = testjvm::env();
  jclass api = testjvm::apiClass();
  ASSERT_NE(api, nullptr);
  jclass classClass = env->FindClass("java/lang/Class");
  // getDeclaredMethods lists methods of every visibility but leaves out inherited ones, so nothing
  // from Object gets into the count.
  jmethodID getDeclaredMethods =
      env->GetMethodID(classClass, "getDeclaredMethods", "()[Ljava/lang/reflect/Method;");
  jclass methodClass = env->FindClass("java/lang/reflect/Method");
  jmethodID getName = env->GetMethodID(methodClass, "getName", "()Ljava/lang/String;");
  jmethodID getModifiers = env->GetMethodID(methodClass, "getModifiers", "()I");
  auto methods = static_cast<jobjectArray>(env->CallObjectMethod(api, getDeclaredMethods));
  ASSERT_FALSE(testjvm::takeException());
  // Bit values from java.lang.reflect.Modifier. A public static native method has modifiers
  // 0x0109, which passes both masks.
  constexpr jint kStatic = 0x0008;
  constexpr jint kNative = 0x0100;
  std::vector<std::string> natives;
  for (jsize i = 0; i < env->GetArrayLength(methods); ++i) {
    jobject method = env->GetObjectArrayElement(methods, i);
    jint modifiers = env->CallIntMethod(method, getModifiers);
    ASSERT_FALSE(testjvm::takeException());
    auto name = static_cast<jstring>(env->CallObjectMethod(method, getName));
    ASSERT_FALSE(testjvm::takeException());
    const char* chars = env->GetStringUTFChars(name, nullptr);
    // Methods without the native bit are skipped, so plain Java helpers in the class do not
    // disturb the count. push_back copies the characters into a std::string, which must happen
    // before they are released below.
    if ((modifiers & kNative) != 0) {
      EXPECT_NE(modifiers & kStatic, 0) << chars;
      natives.push_back(chars);
    }
    env->ReleaseStringUTFChars(name, chars);
    env->DeleteLocalRef(name);
    env->DeleteLocalRef(method);
  }
  // The size check catches a native that the table lacks, and the loop catches an entry that the
  // class lacks. An extra overload would also show here, since it adds a second element with the
  // same name.
  EXPECT_EQ(natives.size(), sizeof kApiMethods / sizeof kApiMethods[0]);
  for (const NativeMethod& expected : kApiMethods) {
    EXPECT_NE(std::find(natives.begin(), natives.end(), expected.name), natives.end()) << expected.name;
    // A failed lookup returns null and leaves NoSuchMethodError pending, so the exception is taken
    // in the same pass, before the next JNI lookup.
    EXPECT_NE(env->GetStaticMethodID(api, expected.name, expected.signature), nullptr) << expected.name;
    EXPECT_FALSE(testjvm::takeException()) << expected.name;
  }
  env->DeleteLocalRef(methods);
  env->DeleteLocalRef(methodClass);
  env->DeleteLocalRef(classClass);
  env->DeleteLocalRef(api);
}

// Marks a call whose return value is not compared. Such a call must still finish without an
// exception.
constexpr jint kAnyResult = 0x7fffffff;

// Each method called with arguments that need no GL context and no slot: an unbound method
// would throw UnsatisfiedLinkError instead of answering.
TEST(LibraryEntry, EveryApiMethodIsBound) {
  ASSERT_TRUE(testjvm::loadVelmora());
  JNIEnv* env = testjvm::env();
  jclass api = testjvm::apiClass();
  ASSERT_NE(api, nullptr);
  // Finds the descriptor by name so that the calls below need not repeat it. An unknown name gives
  // null, which the loop asserts on before making the call.
  auto method = [&](const char* name) {
    for (const NativeMethod& m : kApiMethods) {
      if (std::string(m.name) == name) {
        return env->GetStaticMethodID(api, m.name, m.signature);
      }
    }
    return static_cast<jmethodID>(nullptr);
  };
  jstring missing = env->NewStringUTF("no-such-dir/no-such-file.txt");
  struct Call {
    const char* name;
    jint expected;  // result; kAnyResult for methods whose answer other suites cover
    std::function<jint()> call;
  };
  // The lambdas capture by reference, so env, api, method and missing must stay valid until the
  // loop has run; the local references are deleted only after it.
  const std::vector<Call> calls = {
      {"drawFrame", -2,
       [&] {
         // The variadic call does not check arguments against the descriptor, so count and order
         // must be kept by hand: ten ints, two buffers, two arrays, five floats. The floats are
         // written as doubles because that is how C++ passes a float through varargs.
         return env->CallStaticIntMethod(api, method("drawFrame"), -1, 4, 4, 0, 0, 0, 4, 4, 0, 0, nullptr,
                                         nullptr, nullptr, nullptr, 0.0, 0.0, 0.0, 0.0, 0.0);
       }},
      {"drawFrameV2", kAnyResult,
       [&] {
         return env->CallStaticIntMethod(api, method("drawFrameV2"), -1, 4, 4, 0, 0, 0, 4, 4, 0, nullptr,
                                         nullptr, nullptr, nullptr, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
       }},
      {"drawOverstateFrame", kAnyResult,
       [&] {
         return env->CallStaticIntMethod(api, method("drawOverstateFrame"), -1, 4, 4, 0, 0, 0, 4, 4, 0, 0,
                                         nullptr, nullptr, nullptr, nullptr, 0.0, 0.0, 0.0, 0.0);
       }},
      {"setUseOES", -1, [&] { return env->CallStaticIntMethod(api, method("setUseOES"), -1, 0); }},
      {"release", 0, [&] { return env->CallStaticIntMethod(api, method("release"), -1); }},
      {"init", -1, [&] { return env->CallStaticIntMethod(api, method("init"), nullptr, 4, 4); }},
      {"drawBitmap", kAnyResult,
       [&] {
         return env->CallStaticIntMethod(api, method("drawBitmap"), nullptr, 4, 4, 0, 0, 0, 0, nullptr, 0.0,
                                         0.0, 0.0, 0.0, 0.0);
       }},
      {"setFrameBuffer", -1, [&] { return env->CallStaticIntMethod(api, method("setFrameBuffer"), -1, 0); }},
      {"loadOverstateModel", kAnyResult,
       [&] { return env->CallStaticIntMethod(api, method("loadOverstateModel"), missing); }},
      {"setOverstateFace", kAnyResult,
       [&] {
         // A void method has no answer, so the lambda supplies 0 to fit the common shape. What is
         // really tested is that no exception is pending afterwards.
         env->CallStaticVoidMethod(api, method("setOverstateFace"), missing);
         return 0;
       }},
      {"setLogable", 0,
       [&] {
         env->CallStaticVoidMethod(api, method("setLogable"), JNI_TRUE);
         return 0;
       }},
  };
  for (const Call& c : calls) {
    ASSERT_NE(method(c.name), nullptr) << c.name;
    jint result = c.call();
    std::string error;
    // Taken after every call, so that one method's exception is reported under its own name and
    // does not spill into the next call.
    EXPECT_FALSE(testjvm::takeException(&error)) << c.name << ": " << error;
    if (c.expected != kAnyResult) {
      EXPECT_EQ(result, c.expected) << c.name;
    }
  }
  // Called apart from the table because it returns an object, while the table's calls yield a
  // jint.
  auto version = static_cast<jstring>(env->CallStaticObjectMethod(api, method("getVersion")));
  ASSERT_FALSE(testjvm::takeException());
  ASSERT_NE(version, nullptr);
  const char* chars = env->GetStringUTFChars(version, nullptr);
  EXPECT_STREQ(chars, "0.0.1.0");
  env->ReleaseStringUTFChars(version, chars);
  env->DeleteLocalRef(version);
  env->DeleteLocalRef(missing);
  env->DeleteLocalRef(api);
}

}  // namespace
