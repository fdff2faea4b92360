// velmora_java_record CLASSPATH LIBRARY_DIR ASSETS_DIR DATA_DIR OUT_DIR
//
// Runs JavaApiRecord (every native method of the Java API with the bundled portrait, every flag,
// level set and bad input) in a Java VM whose class path and library folder are given, so that
// the same program records the Java API of any build: what each call returned, the GL state it
// left, a digest of every picture (the picture itself in OUT_DIR), and, interleaved on standard
// error, the log lines the library wrote. Two builds' transcripts are compared with compare.py.

#include <jni.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app_gl.h"
#include "java_vm.h"

namespace {

constexpr int kSurfaceSide = 512;

std::string g_outDir;
velmora::appgl::HeadlessContext* g_context = nullptr;

std::string digest(const std::uint8_t* bytes, size_t size) {
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::string javaString(JNIEnv* env, jstring value) {
  const char* chars = env->GetStringUTFChars(value, nullptr);
  std::string text = chars != nullptr ? chars : "";
  env->ReleaseStringUTFChars(value, chars);
  return text;
}

// Writes the bytes as OUT_DIR/name.rgba and answers "<digest>".
jstring saveBytes(JNIEnv* env, const std::vector<std::uint8_t>& bytes, const std::string& name) {
  std::ofstream(g_outDir + "/" + name + ".rgba", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return env->NewStringUTF(digest(bytes.data(), bytes.size()).c_str());
}

void note(JNIEnv* env, jclass, jstring line) {
  // The library's log lines go to the same stream, so the transcript keeps their order.
  std::fprintf(stderr, "%s\n", javaString(env, line).c_str());
  std::fflush(stderr);
}

jint cameraTexture(JNIEnv* env, jclass, jbyteArray rgba, jint width, jint height, jboolean oes) {
  std::vector<std::uint8_t> bytes(static_cast<size_t>(env->GetArrayLength(rgba)));
  env->GetByteArrayRegion(rgba, 0, static_cast<jsize>(bytes.size()), reinterpret_cast<jbyte*>(bytes.data()));
  if (oes) return static_cast<jint>(velmora::appgl::makeOesTexture(width, height, bytes.data()).texture);
  return static_cast<jint>(velmora::appgl::makeTexture2D(width, height, bytes.data()));
}

jint target(JNIEnv*, jclass, jint width, jint height) {
  return static_cast<jint>(velmora::appgl::makeRenderTarget(width, height).framebuffer);
}

// What an app sets before a frame: its framebuffer and the whole viewport, no program, unit 0.
void appState(JNIEnv*, jclass, jint framebuffer) {
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
  glViewport(0, 0, kSurfaceSide, kSurfaceSide);
  glUseProgram(0);
  glActiveTexture(GL_TEXTURE0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
}

jstring readTarget(JNIEnv* env, jclass, jint framebuffer, jint width, jint height, jstring name) {
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
  std::vector<std::uint8_t> bytes(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
  return saveBytes(env, bytes, javaString(env, name));
}

jstring save(JNIEnv* env, jclass, jbyteArray array, jstring name) {
  std::vector<std::uint8_t> bytes(static_cast<size_t>(env->GetArrayLength(array)));
  env->GetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()), reinterpret_cast<jbyte*>(bytes.data()));
  return saveBytes(env, bytes, javaString(env, name));
}

// The GL state an app may rely on after a camera call.
jstring glState(JNIEnv* env, jclass) {
  GLint framebuffer = 0, program = 0, unit = 0, texture = 0, arrayBuffer = 0, viewport[4] = {};
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
  glGetIntegerv(GL_VIEWPORT, viewport);
  GLint attributes = 0;
  for (GLuint i = 0; i < 8; ++i) {
    GLint enabled = 0;
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    attributes |= enabled ? 1 << i : 0;
  }
  char text[200];
  std::snprintf(text, sizeof text,
                "fb %d viewport %d,%d,%d,%d program %d unit %d tex2d %d array %d attribs %x blend %d "
                "scissor %d error %x",
                framebuffer, viewport[0], viewport[1], viewport[2], viewport[3], program, unit - GL_TEXTURE0,
                texture, arrayBuffer, attributes, glIsEnabled(GL_BLEND), glIsEnabled(GL_SCISSOR_TEST),
                glGetError());
  return env->NewStringUTF(text);
}

// Leaves the thread without a current context (true) or makes the recorder's current again.
void withoutContext(JNIEnv*, jclass, jboolean without) {
  if (without) {
    eglMakeCurrent(g_context->display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  } else {
    g_context->makeCurrent();
  }
}

bool fail(JNIEnv* env, const char* what) {
  std::fprintf(stderr, "velmora_java_record: %s\n", what);
  if (env != nullptr && env->ExceptionCheck()) env->ExceptionDescribe();
  return false;
}

bool run(JNIEnv* env, const std::string& assets, const std::string& data) {
  jclass recorder = env->FindClass("JavaApiRecord");
  if (recorder == nullptr) return fail(env, "JavaApiRecord is not on the class path");
  const JNINativeMethod natives[] = {
      {const_cast<char*>("note"), const_cast<char*>("(Ljava/lang/String;)V"), reinterpret_cast<void*>(note)},
      {const_cast<char*>("cameraTexture"), const_cast<char*>("([BIIZ)I"),
       reinterpret_cast<void*>(cameraTexture)},
      {const_cast<char*>("target"), const_cast<char*>("(II)I"), reinterpret_cast<void*>(target)},
      {const_cast<char*>("appState"), const_cast<char*>("(I)V"), reinterpret_cast<void*>(appState)},
      {const_cast<char*>("readTarget"), const_cast<char*>("(IIILjava/lang/String;)Ljava/lang/String;"),
       reinterpret_cast<void*>(readTarget)},
      {const_cast<char*>("save"), const_cast<char*>("([BLjava/lang/String;)Ljava/lang/String;"),
       reinterpret_cast<void*>(save)},
      {const_cast<char*>("glState"), const_cast<char*>("()Ljava/lang/String;"),
       reinterpret_cast<void*>(glState)},
      {const_cast<char*>("withoutContext"), const_cast<char*>("(Z)V"),
       reinterpret_cast<void*>(withoutContext)},
  };
  if (env->RegisterNatives(recorder, natives, sizeof natives / sizeof natives[0]) != JNI_OK)
    return fail(env, "cannot register the recorder's natives");
  jmethodID method = env->GetStaticMethodID(recorder, "run", "(Ljava/lang/String;Ljava/lang/String;)V");
  if (method == nullptr) return fail(env, "JavaApiRecord.run(String, String) is missing");
  env->CallStaticVoidMethod(recorder, method, env->NewStringUTF(assets.c_str()),
                            env->NewStringUTF(data.c_str()));
  if (env->ExceptionCheck()) return fail(env, "JavaApiRecord.run threw");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: velmora_java_record CLASSPATH LIBRARY_DIR ASSETS_DIR DATA_DIR OUT_DIR\n");
    return 2;
  }
  g_outDir = argv[5];
  velmora::appgl::HeadlessContext context(kSurfaceSide, kSurfaceSide);
  if (!context.ok()) {
    std::fprintf(stderr, "velmora_java_record: no GL context (%s)\n", context.failure().c_str());
    return 1;
  }
  g_context = &context;
  JNIEnv* env = nullptr;
  if (testjvm::createJavaVm(argv[1], argv[2], &env) == nullptr) {
    std::fprintf(stderr, "velmora_java_record: JNI_CreateJavaVM failed\n");
    return 1;
  }
  const bool ok = run(env, argv[3], argv[4]);
  std::fflush(stderr);
  // The VM and the driver's threads are left to the process's end, as an app's are.
  std::_Exit(ok ? 0 : 1);
}
