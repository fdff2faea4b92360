// Built into every leak-checked test program.
//
// Mesa loads its driver when a display is initialised and unloads it again when the last one is
// terminated. Blocks that the driver still points at from its own globals then look leaked to
// LeakSanitizer, which can neither see those pointers nor name the module any more (seen on some
// processors only). Keeping the driver resident for the life of the process keeps such blocks
// reachable and attributable, so the leak check stays strict for everything else.

#include <EGL/egl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The GL driver's own modules: Mesa's DRI drivers and the gallium and LLVM code behind them.
bool isDriverModule(const char* path) {
  return std::strstr(path, "_dri.so") != nullptr || std::strstr(path, "libgallium") != nullptr ||
         std::strstr(path, "libLLVM") != nullptr || std::strstr(path, "libEGL_mesa") != nullptr ||
         std::strstr(path, "libglapi") != nullptr;
}

int collectDriverModule(struct dl_phdr_info* info, size_t, void* data) {
  if (info->dlpi_name != nullptr && isDriverModule(info->dlpi_name)) {
    static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
  }
  return 0;
}

class GlDriverResident : public ::testing::Environment {
 public:
  void SetUp() override {
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
      return;  // no GL here: the GL tests report that themselves
    }
    std::vector<std::string> modules;
    dl_iterate_phdr(collectDriverModule, &modules);
    for (const std::string& module : modules) {
      // Already loaded: this only marks it never to be unloaded.
      dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
    eglTerminate(display);
  }
};

const ::testing::Environment* const kGlDriverResident =
    ::testing::AddGlobalTestEnvironment(new GlDriverResident);

}  // namespace
