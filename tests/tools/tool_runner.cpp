/*
 * Runs the velmora launcher as a child process and hands back its exit code and captured output,
 * with small file helpers for the tests around it. A run sends the child's stdout and stderr to
 * two files under the test output folder, waits for it to end, reads the files into the result and
 * removes them. Files serve instead of pipes, so a child that prints a lot cannot block while the
 * parent waits.
 */
#include "tool_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "image_io.h"

extern char** environ;

namespace tooltest {

namespace fs = std::filesystem;

std::string toolsDir() { return (fs::path(VELMORA_ASSETS_DIR).parent_path() / "tools").string(); }

std::string freshDir(const std::string& name) {
  fs::path dir = fs::path(testsupport::outputPath("tools")) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

bool fileExists(const std::string& path) { return fs::is_regular_file(path); }

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

RunResult runVelmora(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  static int counter = 0;
  // The process id and the counter give each run its own file names, within one test program and
  // between programs running at once.
  const std::string base =
      testsupport::outputPath("tools/run-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  fs::create_directories(fs::path(base).parent_path());
  const std::string outFile = base + ".out";
  const std::string errFile = base + ".err";

  const std::string launcher = toolsDir() + "/cli/velmora";
  std::vector<std::string> argv = {launcher};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argp;
  for (auto& a : argv) argp.push_back(a.data());
  argp.push_back(nullptr);

  // Later writes win: the inherited environment, then this build's folder, then the caller's
  // entries. VELMORA_LOG is dropped, so the developer's own setting cannot change the output
  // unless a test passes one.
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  vars["VELMORA_BUILD_DIR"] = VELMORA_LIBRARY_DIR;
  vars.erase("VELMORA_LOG");
  for (const auto& [k, v] : env) vars[k] = v;
  std::vector<std::string> envStrings;
  for (const auto& [k, v] : vars) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  RunResult result;
  const int spawned = posix_spawn(&pid, launcher.c_str(), &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The exit code stays -1 here, which no finished child yields.
  if (spawned != 0) {
    result.err = "cannot start " + launcher;
    return result;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal reports 128 plus its number, as shells do: signal 11 gives 139.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = readText(outFile);
  result.err = readText(errFile);
  fs::remove(outFile);
  fs::remove(errFile);
  return result;
}

}  // namespace tooltest
