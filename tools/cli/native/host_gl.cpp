// What an app's GL view and camera SurfaceTexture give an app, for the desktop command: a current
// OpenGL ES 2.0 context, camera frames as external OES textures, an output framebuffer to draw
// into, and the pixels read back.

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <jni.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// A camera frame: a 2D texture that holds the pixels and an OES texture that sees them through
// an EGL image, the way a SurfaceTexture hands frames to an app.
struct CameraFrame {
  int width = 0;
  int height = 0;
  GLuint backing = 0;
  GLuint oes = 0;
  EGLImageKHR image = EGL_NO_IMAGE_KHR;
};

// The framebuffer that is drawn into and the texture that stores its pixels. A framebuffer of 0
// means that none has been made yet.
struct OutputTarget {
  int width = 0;
  int height = 0;
  GLuint framebuffer = 0;
  GLuint texture = 0;
};

// Owns the EGL display connection, a pbuffer context, and at most one camera frame and one output
// target, which are reused from call to call. After create() succeeds, the methods that upload,
// draw or read need the context current on the calling thread. destroy() has to be called
// explicitly, since there is no destructor to do it.
class HostGl {
 public:
  bool create(std::string* error);
  void destroy();
  bool makeCurrent() const { return eglMakeCurrent(display_, surface_, surface_, context_) == EGL_TRUE; }
  // A context can be current on only one thread at a time, so the thread that holds it calls this
  // before another one calls makeCurrent().
  void releaseCurrent() const { eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }
  bool uploadFrame(int width, int height, const uint8_t* rgba, std::string* error);
  // The name stays the same while frames keep their size; an upload of another size deletes the
  // texture and makes a new one. It is 0 before the first upload and after a failed one.
  GLuint frameTexture() const { return frame_.oes; }
  GLuint outputTarget(int width, int height);
  void readOutput(uint8_t* rgba) const;
  // Four bytes per pixel: a 640 x 480 output takes 1228800 bytes. Without an output the result is
  // 0.
  jsize outputBytes() const { return static_cast<jsize>(output_.width) * output_.height * 4; }

 private:
  void deleteFrame();
  void deleteOutput();

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLSurface surface_ = EGL_NO_SURFACE;
  EGLContext context_ = EGL_NO_CONTEXT;
  // Extension entry points looked up in create(), which fails unless all three are found; the
  // frame methods therefore call them without a check.
  PFNEGLCREATEIMAGEKHRPROC createImage_ = nullptr;
  PFNEGLDESTROYIMAGEKHRPROC destroyImage_ = nullptr;
  PFNGLEGLIMAGETARGETTEXTURE2DOESPROC imageTargetTexture_ = nullptr;
  CameraFrame frame_;
  OutputTarget output_;
};

// eglGetError() reports the calling thread's latest EGL call and resets the code, so this runs
// before any cleanup that calls EGL again.
std::string eglErrorText(const char* step) {
  char code[16];
  snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(eglGetError()));
  return std::string(step) + " failed (EGL error " + code + ")";
}

// Leaves the new context current on the calling thread. On failure it fills in the error text,
// gives back what was made so far and returns false.
bool HostGl::create(std::string* error) {
  // Same choice as the engine library: a desktop without a display still has Mesa's
  // surfaceless platform.
  if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY") && !getenv("EGL_PLATFORM")) {
    // Has to happen before eglGetDisplay, where Mesa picks its platform. The last argument 0 keeps
    // a value that is already set.
    setenv("EGL_PLATFORM", "surfaceless", 0);
  }
  display_ = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (display_ == EGL_NO_DISPLAY || eglInitialize(display_, nullptr, nullptr) != EGL_TRUE) {
    *error = eglErrorText("eglInitialize");
    display_ = EGL_NO_DISPLAY;
    return false;
  }
  eglBindAPI(EGL_OPENGL_ES_API);
  const EGLint configAttribs[] = {EGL_SURFACE_TYPE,
                                  EGL_PBUFFER_BIT,
                                  EGL_RENDERABLE_TYPE,
                                  EGL_OPENGL_ES2_BIT,
                                  EGL_RED_SIZE,
                                  8,
                                  EGL_GREEN_SIZE,
                                  8,
                                  EGL_BLUE_SIZE,
                                  8,
                                  EGL_ALPHA_SIZE,
                                  8,
                                  EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // A call that matches no config still succeeds with a count of 0, hence the second test.
  if (eglChooseConfig(display_, configAttribs, &config, 1, &count) != EGL_TRUE || count < 1) {
    *error = eglErrorText("eglChooseConfig");
    destroy();
    return false;
  }
  // The app draws into its own framebuffers; the window surface only has to exist.
  const EGLint surfaceAttribs[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
  surface_ = eglCreatePbufferSurface(display_, config, surfaceAttribs);
  // Without this attribute EGL would create an ES 1.x context, which has no shaders.
  const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, contextAttribs);
  if (surface_ == EGL_NO_SURFACE || context_ == EGL_NO_CONTEXT || !makeCurrent()) {
    *error = eglErrorText("creating the pbuffer context");
    destroy();
    return false;
  }
  createImage_ = reinterpret_cast<PFNEGLCREATEIMAGEKHRPROC>(eglGetProcAddress("eglCreateImageKHR"));
  destroyImage_ = reinterpret_cast<PFNEGLDESTROYIMAGEKHRPROC>(eglGetProcAddress("eglDestroyImageKHR"));
  imageTargetTexture_ = reinterpret_cast<PFNGLEGLIMAGETARGETTEXTURE2DOESPROC>(
      eglGetProcAddress("glEGLImageTargetTexture2DOES"));
  if (!createImage_ || !destroyImage_ || !imageTargetTexture_) {
    *error = "this EGL has no EGL images (EGL_KHR_image_base, GL_OES_EGL_image_external)";
    destroy();
    return false;
  }
  return true;
}

// Also serves as the cleanup for a create() that stopped halfway, so each handle is tested first.
// Resetting display_ at the end makes a second call return at once.
void HostGl::destroy() {
  if (display_ == EGL_NO_DISPLAY) return;
  // GL names can be deleted only with their context current, so the frame and output go before the
  // context does.
  if (context_ != EGL_NO_CONTEXT && makeCurrent()) {
    deleteFrame();
    deleteOutput();
  }
  releaseCurrent();
  if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
  if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
  eglTerminate(display_);
  eglReleaseThread();
  display_ = EGL_NO_DISPLAY;
  surface_ = EGL_NO_SURFACE;
  context_ = EGL_NO_CONTEXT;
}

void HostGl::deleteFrame() {
  // An image exists only if create() found the entry points, so destroyImage_ is not null here.
  if (frame_.image != EGL_NO_IMAGE_KHR) destroyImage_(display_, frame_.image);
  if (frame_.oes) glDeleteTextures(1, &frame_.oes);
  if (frame_.backing) glDeleteTextures(1, &frame_.backing);
  frame_ = CameraFrame();
}

void HostGl::deleteOutput() {
  if (output_.framebuffer) glDeleteFramebuffers(1, &output_.framebuffer);
  if (output_.texture) glDeleteTextures(1, &output_.texture);
  output_ = OutputTarget();
}

// Has two paths: a frame of the same size overwrites the existing pixels and keeps the texture
// names, while a first frame or a new size rebuilds the texture, image and external texture. The
// pixels are tightly packed RGBA rows.
bool HostGl::uploadFrame(int width, int height, const uint8_t* rgba, std::string* error) {
  if (frame_.width == width && frame_.height == height && frame_.backing) {
    // Sub-image updates write into the storage that the EGL image shares with the OES texture.
    glBindTexture(GL_TEXTURE_2D, frame_.backing);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
  }
  deleteFrame();
  // Empties GL's queue of earlier errors, so that the check at the end sees only errors from this
  // rebuild.
  while (glGetError() != GL_NO_ERROR) {
  }
  frame_.width = width;
  frame_.height = height;
  glGenTextures(1, &frame_.backing);
  glBindTexture(GL_TEXTURE_2D, frame_.backing);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  const EGLint imageAttribs[] = {EGL_GL_TEXTURE_LEVEL_KHR, 0, EGL_IMAGE_PRESERVED_KHR, EGL_TRUE, EGL_NONE};
  // The image is made from level 0 of the backing texture, so storage and pixels must be there
  // already.
  frame_.image =
      createImage_(display_, context_, EGL_GL_TEXTURE_2D_KHR,
                   reinterpret_cast<EGLClientBuffer>(static_cast<uintptr_t>(frame_.backing)), imageAttribs);
  if (frame_.image == EGL_NO_IMAGE_KHR) {
    *error = eglErrorText("eglCreateImageKHR");
    // Also sets the stored size back to 0, so the next upload cannot take the short path with a
    // half-built frame.
    deleteFrame();
    return false;
  }
  glGenTextures(1, &frame_.oes);
  glBindTexture(GL_TEXTURE_EXTERNAL_OES, frame_.oes);
  // From here on the external texture has no storage of its own and samples the backing texture's
  // pixels.
  imageTargetTexture_(GL_TEXTURE_EXTERNAL_OES, frame_.image);
  glTexParameteri(GL_TEXTURE_EXTERNAL_OES, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_EXTERNAL_OES, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_EXTERNAL_OES, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_EXTERNAL_OES, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_EXTERNAL_OES, 0);
  if (glGetError() != GL_NO_ERROR) {
    *error = "binding the EGL image to an external OES texture failed";
    deleteFrame();
    return false;
  }
  return true;
}

// Returns a framebuffer of the given size, keeping the current one and its contents if the size
// has not changed. The viewport is set in both cases, as drawing in between may have altered it.
GLuint HostGl::outputTarget(int width, int height) {
  // An app's view sets the viewport to its size; the copy and mesh-only passes draw into it.
  glViewport(0, 0, width, height);
  if (output_.framebuffer && output_.width == width && output_.height == height) return output_.framebuffer;
  deleteOutput();
  output_.width = width;
  output_.height = height;
  glGenTextures(1, &output_.texture);
  glBindTexture(GL_TEXTURE_2D, output_.texture);
  // Null pixels reserve storage only; the contents are undefined until something is drawn or
  // cleared.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &output_.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, output_.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, output_.texture, 0);
  // The new framebuffer is returned unbound, so the caller binds it before drawing.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return output_.framebuffer;
}

// The buffer must hold outputBytes() bytes. GL returns rows from the bottom up, so the first row
// written is the one at y = 0 in GL coordinates.
void HostGl::readOutput(uint8_t* rgba) const {
  glBindFramebuffer(GL_FRAMEBUFFER, output_.framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, output_.width, output_.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The Java side keeps the native pointer as a long; this reverses the cast in nativeCreate.
HostGl* fromHandle(jlong handle) { return reinterpret_cast<HostGl*>(static_cast<intptr_t>(handle)); }

// Only marks the exception as pending: native code goes on running, so callers return right after
// it. If the class is not found, FindClass has already left its own exception pending.
void throwState(JNIEnv* env, const std::string& message) {
  jclass type = env->FindClass("java/lang/IllegalStateException");
  if (type) env->ThrowNew(type, message.c_str());
}

}  // namespace

extern "C" {

// The returned handle owns the object until it is passed to nativeDestroy. On failure the result
// is 0 with an exception pending.
JNIEXPORT jlong JNICALL Java_com_norvi_velmora_cli_HostGl_nativeCreate(JNIEnv* env, jclass) {
  HostGl* gl = new HostGl();
  std::string error;
  if (!gl->create(&error)) {
    delete gl;
    throwState(env, "no OpenGL ES 2.0 context: " + error);
    return 0;
  }
  return static_cast<jlong>(reinterpret_cast<intptr_t>(gl));
}

// A handle of 0 is ignored. Any other handle is invalid after this call and must not be used
// again.
JNIEXPORT void JNICALL Java_com_norvi_velmora_cli_HostGl_nativeDestroy(JNIEnv*, jclass, jlong handle) {
  HostGl* gl = fromHandle(handle);
  if (!gl) return;
  gl->destroy();
  delete gl;
}

JNIEXPORT void JNICALL Java_com_norvi_velmora_cli_HostGl_nativeMakeCurrent(JNIEnv* env, jclass,
                                                                           jlong handle) {
  if (!fromHandle(handle)->makeCurrent()) throwState(env, eglErrorText("eglMakeCurrent"));
}

JNIEXPORT void JNICALL Java_com_norvi_velmora_cli_HostGl_nativeReleaseCurrent(JNIEnv*, jclass, jlong handle) {
  fromHandle(handle)->releaseCurrent();
}

JNIEXPORT jint JNICALL Java_com_norvi_velmora_cli_HostGl_nativeUploadFrame(JNIEnv* env, jclass, jlong handle,
                                                                           jint width, jint height,
                                                                           jbyteArray rgba) {
  // The array may be longer than the frame but not shorter: 640 x 480 needs at least 1228800
  // bytes.
  if (width <= 0 || height <= 0 || env->GetArrayLength(rgba) < static_cast<jsize>(width) * height * 4) {
    throwState(env, "frame pixels do not match the frame size");
    return 0;
  }
  jbyte* pixels = env->GetByteArrayElements(rgba, nullptr);
  std::string error;
  const bool ok = fromHandle(handle)->uploadFrame(width, height, reinterpret_cast<uint8_t*>(pixels), &error);
  // JNI_ABORT releases the elements without copying them back, as the pixels were only read.
  env->ReleaseByteArrayElements(rgba, pixels, JNI_ABORT);
  if (!ok) {
    throwState(env, error);
    return 0;
  }
  return static_cast<jint>(fromHandle(handle)->frameTexture());
}

JNIEXPORT jint JNICALL Java_com_norvi_velmora_cli_HostGl_nativeOutputTarget(JNIEnv*, jclass, jlong handle,
                                                                            jint width, jint height) {
  return static_cast<jint>(fromHandle(handle)->outputTarget(width, height));
}

JNIEXPORT void JNICALL Java_com_norvi_velmora_cli_HostGl_nativeReadOutput(JNIEnv* env, jclass, jlong handle,
                                                                          jbyteArray rgba) {
  // Checked before the read because glReadPixels writes the full output size without knowing the
  // array's length.
  if (env->GetArrayLength(rgba) < fromHandle(handle)->outputBytes()) {
    throwState(env, "read-back array smaller than the output");
    return;
  }
  jbyte* pixels = env->GetByteArrayElements(rgba, nullptr);
  fromHandle(handle)->readOutput(reinterpret_cast<uint8_t*>(pixels));
  // Mode 0 copies the pixels back into the Java array if the VM handed out a copy, then releases
  // them; JNI_ABORT would lose the result.
  env->ReleaseByteArrayElements(rgba, pixels, 0);
}

// Blocks until the GL commands issued so far are complete. It takes no handle and acts on the
// context current on the calling thread.
JNIEXPORT void JNICALL Java_com_norvi_velmora_cli_HostGl_nativeFinish(JNIEnv*, jclass) { glFinish(); }

}  // extern "C"
