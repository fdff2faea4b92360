#include "engine_setup.h"

#include <EGL/egl.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image_input.h"
#include "tool_error.h"
#include "tool_paths.h"

namespace velmora::tool {

namespace {

// 8 x 8 tiles of 64 x 64 texels.
constexpr int kLookupSide = 512;

// Mesa's driver: its DRI driver and the gallium, LLVM and EGL code behind it.
bool isDriverModule(const char* path) {
  for (const char* part : {"_dri.so", "libgallium", "libLLVM", "libEGL_mesa", "libglapi"}) {
    if (std::strstr(path, part) != nullptr) return true;
  }
  return false;
}

int collectDriverModule(struct dl_phdr_info* info, size_t, void* modules) {
  if (info->dlpi_name != nullptr && isDriverModule(info->dlpi_name)) {
    static_cast<std::vector<std::string>*>(modules)->push_back(info->dlpi_name);
  }
  return 0;
}

}  // namespace

EglDisplayHold::EglDisplayHold() {
  const EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (display == EGL_NO_DISPLAY || eglInitialize(display, nullptr, nullptr) != EGL_TRUE) return;
  display_ = display;
  std::vector<std::string> modules;
  dl_iterate_phdr(collectDriverModule, &modules);
  // Loaded already: this only marks them never to be unloaded.
  for (const std::string& module : modules) dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

EglDisplayHold::~EglDisplayHold() {
  if (display_ == nullptr) return;
  // The driver's threads end with the display, before the process does.
  eglTerminate(static_cast<EGLDisplay>(display_));
  eglReleaseThread();
}

std::unique_ptr<Engine> makeEngine() {
  EngineOptions options;
  // Every draw call is traced: the terminal is the tool's unless the user asks for the trace.
  options.logging = std::getenv("VELMORA_LOG") != nullptr;
  return std::make_unique<Engine>(options);
}

RgbaImage readLookupImage(const std::string& lut) {
  const std::string path = lut.empty() ? assetPath("lut/whitening.png") : lut;
  RgbaImage image = readImage(path);
  if (image.width() != kLookupSide || image.height() != kLookupSide) {
    throw ToolError(ExitCode::kFile, "lookup image " + path + " is " + std::to_string(image.width()) + " x " +
                                         std::to_string(image.height()) +
                                         "; it must be 512 x 512 (8 x 8 tiles of "
                                         "64 x 64)");
  }
  return image;
}

void checkEngine(const Result& result, const std::string& call) {
  if (!result.ok()) throw ToolError(ExitCode::kEngine, call + " failed: " + result.message);
}

}  // namespace velmora::tool
