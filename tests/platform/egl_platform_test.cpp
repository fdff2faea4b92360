/*
 * Checks which EGL_PLATFORM value a process ends up with by running the test binary again in a
 * controlled environment and comparing its printed output. A global object's constructor acts as
 * the child program: when the marker variable is set it prints its report and exits, otherwise it
 * returns and the tests run normally. On the parent side, one helper builds the environment
 * without inherited display settings, and another starts the child and collects its standard
 * output through a pipe.
 */
#include <EGL/egl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "emulator.h"

extern char** environ;

namespace {

constexpr const char* kChildMarker = "VELMORA_EGL_PLATFORM_CHILD";

// Child mode: this program started again with a chosen environment reports what EGL_PLATFORM the
// library left and whether the default display works, then exits before any test runs.
struct ChildReport {
  ChildReport() {
    const char* mode = std::getenv(kChildMarker);
    if (mode == nullptr) {
      return;
    }
    const char* platform = std::getenv("EGL_PLATFORM");
    std::printf("EGL_PLATFORM=%s\n", platform != nullptr ? platform : "(unset)");
    if (std::strcmp(mode, "display") == 0) {
      // Only the "display" mode initializes EGL; other marker values stop after the variable, so
      // those cases need no usable display.
      EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
      EGLint major = 0, minor = 0;
      bool ok = display != EGL_NO_DISPLAY && eglInitialize(display, &major, &minor);
      std::printf("display=%s\n", ok ? "ok" : "failed");
      if (ok) {
        eglTerminate(display);
      }
    }
    // _exit does not flush stdio, and stdout is a pipe here, so without this flush the buffered
    // report would be lost.
    std::fflush(stdout);
    _exit(0);
  }
};
// Constructed during static initialization, before main, which is why a child never reaches the
// tests.
const ChildReport g_childReport;

// Runs this program with exactly the given environment; returns what the child printed.
std::string runChild(const std::vector<std::string>& environment) {
  std::vector<char*> envp;
  for (const std::string& entry : environment) {
    envp.push_back(const_cast<char*>(entry.c_str()));
  }
  envp.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) {
    ADD_FAILURE() << "pipe failed";
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  // This program again, through the emulator in a cross build.
  std::vector<std::string> command =
      testsupport::ownProgramCommand(std::filesystem::read_symlink("/proc/self/exe"));
  std::vector<char*> argv;
  for (std::string& word : command) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end before reading, or read would never report end of file
  // after the child exits.
  close(fds[1]);
  std::string out;
  if (spawned == 0) {
    char buffer[256];
    ssize_t n;
    // Draining to end of file comes before waitpid, because a child blocked on a full pipe could
    // not exit.
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
      out.append(buffer, static_cast<size_t>(n));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  } else {
    ADD_FAILURE() << "posix_spawn failed: " << spawned;
  }
  close(fds[0]);
  return out;
}

// The environment of this process without the display variables, plus extra entries.
std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    // An inherited entry is dropped rather than overridden, since a duplicate name in the list
    // could hide the value appended from extra.
    if (text.rfind("EGL_PLATFORM=", 0) == 0 || text.rfind("DISPLAY=", 0) == 0 ||
        text.rfind("WAYLAND_DISPLAY=", 0) == 0 || text.rfind(kChildMarker, 0) == 0) {
      continue;
    }
    result.push_back(text);
  }
  result.insert(result.end(), extra.begin(), extra.end());
  return result;
}

TEST(EglPlatform, HeadlessProcessGetsSurfacelessAndAWorkingDisplay) {
  std::string out = runChild(environmentWith({std::string(kChildMarker) + "=display"}));
  EXPECT_EQ(out, "EGL_PLATFORM=surfaceless\ndisplay=ok\n");
}

TEST(EglPlatform, ExistingChoicesAreLeftAlone) {
  struct Case {
    const char* variable;
    const char* expected;
  };
  const Case cases[] = {
      {"EGL_PLATFORM=device", "EGL_PLATFORM=device\n"},
      {"DISPLAY=:99", "EGL_PLATFORM=(unset)\n"},
      {"WAYLAND_DISPLAY=wayland-9", "EGL_PLATFORM=(unset)\n"},
  };
  for (const Case& c : cases) {
    // The "env" mode only reports the variable, so DISPLAY=:99 need not name a running server: the
    // expected "(unset)" shows that its presence alone keeps surfaceless from being chosen.
    std::string out = runChild(environmentWith({std::string(kChildMarker) + "=env", c.variable}));
    EXPECT_EQ(out, c.expected) << c.variable;
  }
}

}  // namespace
