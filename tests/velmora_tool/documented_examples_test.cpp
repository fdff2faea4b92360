// The command as the documents show it: every example of README.md, docs/command.md and the
// tool's README runs, in order, as written; and the installed command runs from a moved prefix.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tool_test_support.h"

namespace {

namespace fs = std::filesystem;
using tooltest::RunResult;

// The shell commands of a Markdown file in order: the lines of ```sh blocks, and the "$ " lines of
// plain ``` blocks (console transcripts), continuation lines joined; ./run lines are the project's
// own entry point, not the command's.
std::vector<std::string> examples(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> commands;
  std::string line;
  enum { kText, kShell, kTranscript, kOther } block = kText;
  std::string pending;
  while (std::getline(in, line)) {
    if (line.rfind("```", 0) == 0) {
      block = block != kText ? kText : line == "```sh" ? kShell : line == "```" ? kTranscript : kOther;
      continue;
    }
    if (block != kShell && block != kTranscript) continue;
    if (pending.empty()) {
      if (block == kTranscript && line.rfind("$ ", 0) != 0) continue;
      if (block == kTranscript) line = line.substr(2);
      if (line.empty() || line[0] == '#' || line.rfind("./run", 0) == 0) continue;
    }
    const bool continues = !line.empty() && line.back() == '\\';
    pending += continues ? line.substr(0, line.size() - 1) : line;
    if (!continues) {
      commands.push_back(pending);
      pending.clear();
    }
  }
  return commands;
}

// A folder laid out as a user's: the build and the assets where the examples name them, and the
// photos they name.
std::string userFolder(const std::string& name) {
  const std::string dir = tooltest::freshFolder(name);
  fs::create_directory_symlink(VELMORA_BUILD_DIR, dir + "/build");
  fs::create_directory_symlink(VELMORA_SOURCE_DIR "/assets", dir + "/assets");
  const std::string portrait = testsupport::assetPath("portrait.png");
  for (const char* folder : {"/home/Pictures/party", "/home/Pictures/2023", "/scans"}) {
    fs::create_directories(dir + folder);
  }
  for (const char* file : {"/in.jpg", "/my-portrait.jpg", "/home/Pictures/party/a.jpg",
                           "/home/Pictures/2023/b.png", "/scans/one.tif"}) {
    fs::copy_file(portrait, dir + file);
  }
  fs::copy_file(tooltest::fixture("rgb.tif"), dir + "/scans/two.tif");
  fs::copy_file(tooltest::fixture("rgb.heic"), dir + "/phone.heic");
  fs::copy_file(testsupport::assetPath("portrait.ibug68.txt"), dir + "/face.ibug68.txt");
  return dir;
}

// `command` run by bash in `dir` with HOME=dir/home and the face finder missing (so that the
// result does not depend on it): its exit code.
int shell(const std::string& dir, const std::string& command, std::string& output) {
  const std::string script = dir + "/example.sh";
  const std::string log = dir + "/example.log";
  tooltest::writeFile(script, "cd '" + dir + "' && " + command + "\n");
  const std::string run =
      "HOME='" + dir + "/home' " + tooltest::kNoFinder + " bash '" + script + "' >'" + log + "' 2>&1";
  const int status = std::system(run.c_str());
  output = tooltest::readText(log);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

TEST(DocumentedExamples, RunInOrderAsWritten) {
  // Finding faces and their landmarks needs the face finder's model, which these runs go without.
  for (const char* document : {"README.md", "docs/command.md", "tools/velmora/README.md"}) {
    SCOPED_TRACE(document);
    const std::vector<std::string> commands = examples(std::string(VELMORA_SOURCE_DIR) + "/" + document);
    EXPECT_GE(commands.size(), 3u);
    const std::string dir = userFolder(fs::path(document).stem().string());
    for (const std::string& command : commands) {
      SCOPED_TRACE(command);
      std::string output;
      const int code = shell(dir, command, output);
      const bool finds = command.find("velmora landmarks my-portrait.jpg") != std::string::npos ||
                         command.find("velmora faces ") != std::string::npos;
      EXPECT_EQ(code, finds ? 6 : 0) << output;
    }
  }
}

// Installed into a prefix that is then moved, the command finds its assets beside itself; without
// them it says where it looked; VELMORA_ASSETS_DIR names another place.
TEST(DocumentedExamples, TheInstalledCommandRunsFromAMovedPrefix) {
  const std::string dir = tooltest::freshFolder("installed");
  std::string output;
  ASSERT_EQ(shell(dir, "cmake --install '" VELMORA_BUILD_DIR "' --prefix '" + dir + "/prefix'", output), 0)
      << output;
  fs::rename(dir + "/prefix", dir + "/moved");
  const std::string program = dir + "/moved/bin/velmora";
  EXPECT_EQ(shell(dir, "'" + program + "' --version", output), 0);
  EXPECT_EQ(output, "velmora 0.0.1 (engine 0.0.1.0)\n");
  EXPECT_EQ(shell(dir, "'" + program + "' demo --out '" + dir + "/demo'", output), 0) << output;
  EXPECT_TRUE(fs::is_regular_file(dir + "/demo/contact-sheet.png"));
  EXPECT_EQ(
      shell(dir,
            "'" + program + "' photo '" + testsupport::assetPath("portrait.png") + "' '" + dir + "/out.jpg'",
            output),
      0)
      << output;
  fs::rename(dir + "/moved/share/velmora", dir + "/elsewhere");
  EXPECT_EQ(shell(dir, "'" + program + "' demo --out '" + dir + "/demo2'", output), 6);
  EXPECT_NE(output.find("the command's assets are not complete: no " + dir + "/moved/share/velmora/"),
            std::string::npos)
      << output;
  EXPECT_EQ(
      shell(dir,
            "VELMORA_ASSETS_DIR='" + dir + "/elsewhere' '" + program + "' demo --out '" + dir + "/demo3'",
            output),
      0)
      << output;
}

}  // namespace
