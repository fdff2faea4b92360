// The velmora program as a user runs it: exit codes, one-line messages, and files that are never
// lost or left half-written.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <vips/vips8>

#include "image_io.h"
#include "tool_test_support.h"

namespace {

namespace fs = std::filesystem;
using tooltest::fileBytes;
using tooltest::fixture;
using tooltest::listFolder;
using tooltest::readRaw;
using tooltest::RunResult;
using tooltest::runVelmora;

// Failures say one line, starting with the program's name.
void expectOneLine(const RunResult& run) {
  EXPECT_EQ(run.errLines(), 1) << run.err;
  EXPECT_EQ(run.err.rfind("velmora: ", 0), 0u) << run.err;
}

// A truncated, damaged or wrong input is exit 3 and writes nothing.
TEST(VelmoraCommand, BrokenInputsWriteNothing) {
  for (const char* input :
       {"truncated.jpg", "truncated.png", "corrupt.png", "not-an-image.png", "missing.jpg"}) {
    SCOPED_TRACE(input);
    const std::string folder = tooltest::freshFolder(std::string("broken-") + input);
    const RunResult run = runVelmora({"convert", fixture(input), folder + "/out.jpg"});
    EXPECT_EQ(run.exitCode, 3);
    expectOneLine(run);
    EXPECT_TRUE(listFolder(folder).empty());
  }
}

// The input is never the output unless --in-place says so, whatever name leads to it; with
// --in-place it is replaced, through a link too (which stays a link).
TEST(VelmoraCommand, TheInputIsReplacedOnlyInPlace) {
  const std::string folder = tooltest::freshFolder("in-place");
  const std::string photo = folder + "/photo.jpg";
  fs::copy_file(fixture("exif-6.jpg"), photo);
  fs::create_symlink("photo.jpg", folder + "/link.jpg");
  fs::create_hard_link(photo, folder + "/hard.jpg");
  const std::vector<char> original = fileBytes(photo);
  const std::vector<std::string> names = listFolder(folder);
  struct Case {
    std::string input;
    std::string output;
  };
  const std::vector<Case> cases = {{photo, photo},
                                   {photo, folder + "/link.jpg"},
                                   {folder + "/link.jpg", photo},
                                   {photo, folder + "/hard.jpg"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input + " -> " + c.output);
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{}, std::vector<std::string>{"--overwrite"}}) {
      std::vector<std::string> args = {"convert", c.input, c.output};
      args.insert(args.end(), extra.begin(), extra.end());
      const RunResult run = runVelmora(args);
      EXPECT_EQ(run.exitCode, 2);
      expectOneLine(run);
      EXPECT_NE(run.err.find("--in-place"), std::string::npos) << run.err;
    }
  }
  EXPECT_EQ(fileBytes(photo), original);
  EXPECT_EQ(listFolder(folder), names);

  const RunResult run = runVelmora({"convert", folder + "/link.jpg", "--in-place"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(folder + "/link.jpg"));
  EXPECT_NE(fileBytes(photo), original);
  // Rewritten upright: stored as 64 x 48 now, where the phone stored it sideways.
  EXPECT_EQ(readRaw(photo).width, 64);
  EXPECT_EQ(listFolder(folder), names);
}

// An existing output is replaced only with --overwrite; a folder of the output's name never, not
// even an empty one.
TEST(VelmoraCommand, ExistingOutputsAndFolders) {
  const std::string folder = tooltest::freshFolder("existing");
  fs::create_directory(folder + "/d.png");
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{}, std::vector<std::string>{"--overwrite"}}) {
    std::vector<std::string> args = {"convert", fixture("rgb.png"), folder + "/d.png"};
    args.insert(args.end(), extra.begin(), extra.end());
    const RunResult run = runVelmora(args);
    EXPECT_EQ(run.exitCode, 2);
    expectOneLine(run);
    EXPECT_TRUE(fs::is_directory(folder + "/d.png"));
    EXPECT_TRUE(listFolder(folder + "/d.png").empty());
  }

  const std::string old = folder + "/old.png";
  fs::copy_file(fixture("grey.png"), old);
  const std::vector<char> oldBytes = fileBytes(old);
  const RunResult refused = runVelmora({"convert", fixture("rgb.png"), old});
  EXPECT_EQ(refused.exitCode, 2);
  expectOneLine(refused);
  EXPECT_NE(refused.err.find("--overwrite"), std::string::npos) << refused.err;
  EXPECT_EQ(fileBytes(old), oldBytes);
  const RunResult replaced = runVelmora({"convert", fixture("rgb.png"), old, "--overwrite"});
  EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
  EXPECT_EQ(readRaw(old).bands, 3);
  EXPECT_EQ(listFolder(folder), (std::vector<std::string>{"d.png", "old.png"}));
}

// A write that runs out of room fails with exit 3, leaves no file behind and the old output as it
// was: `folder` is where that happens, holding an old output already.
void expectFullWriteLeavesNothing(const std::string& folder, const tooltest::RunOptions& options) {
  const std::string old = folder + "/old.png";
  const std::vector<char> oldBytes = fileBytes(old);
  ASSERT_FALSE(oldBytes.empty());
  for (const char* name : {"old.png", "new.png"}) {
    SCOPED_TRACE(name);
    const RunResult run = runVelmora(
        {"convert", testsupport::assetPath("portrait.png"), folder + "/" + name, "--overwrite"}, options);
    EXPECT_EQ(run.exitCode, 3);
    expectOneLine(run);
    EXPECT_EQ(listFolder(folder), std::vector<std::string>{"old.png"});
    EXPECT_EQ(fileBytes(old), oldBytes);
  }
}

// A full disk: a small file system of the test's own.
TEST(VelmoraCommand, FullDiskLeavesNothing) {
  const tooltest::PrivateTmpfs disk(testsupport::scratchPath("disk"), 64 * 1024);
  if (disk.path().empty()) GTEST_SKIP() << "cannot mount a small file system here: " << disk.whyNot();
  fs::copy_file(fixture("grey.png"), disk.path() + "/old.png");
  expectFullWriteLeavesNothing(disk.path(), {});
}

// A file size limit (RLIMIT_FSIZE), which kills a program that does not expect it.
TEST(VelmoraCommand, FileSizeLimitLeavesNothing) {
  const std::string folder = tooltest::freshFolder("limited");
  fs::copy_file(fixture("grey.png"), folder + "/old.png");
  tooltest::RunOptions options;
  options.fileSizeLimit = 64 * 1024;
  expectFullWriteLeavesNothing(folder, options);
}

// Interrupted while writing (Ctrl-C, a shutdown), the command removes its temporary file and ends
// as interrupted. The write is slow enough to be caught in the middle: a 9-megapixel picture of
// noise into HEIC.
TEST(VelmoraCommand, AnInterruptedWriteLeavesNothing) {
  const std::string folder = tooltest::freshFolder("interrupted");
  const std::string input = testsupport::scratchPath("noise.jpg");
  constexpr int kSide = 3000;
  vips::VImage::gaussnoise(kSide, kSide).cast(VIPS_FORMAT_UCHAR).jpegsave(input.c_str());
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    const tooltest::RunningVelmora running = tooltest::startVelmora({"convert", input, folder + "/out.heic"});
    // Until the temporary file is there (the decoding comes first), or the command has ended.
    bool writing = false;
    for (int wait = 0; wait < 60000 && !writing; ++wait) {
      const std::vector<std::string> names = listFolder(folder);
      writing = !names.empty() && names[0].find(".velmora-tmp") != std::string::npos;
      if (!writing) {
        if (waitpid(running.pid, nullptr, WNOHANG) != 0) break;
        usleep(1000);
      }
    }
    ASSERT_TRUE(writing) << "the command never started writing";
    kill(running.pid, signal);
    const RunResult run = tooltest::finishVelmora(running);
    EXPECT_EQ(run.exitCode, 128 + signal) << run.err;
    EXPECT_TRUE(listFolder(folder).empty());
  }
}

// A folder the user cannot write into gives one plain line and exit 3. Root writes into any
// folder of a writable file system, so as root the folder is a read-only file system instead.
TEST(VelmoraCommand, UnwritableFolderGivesOneLine) {
  std::optional<tooltest::PrivateTmpfs> readOnly;
  std::string folder = tooltest::freshFolder("unwritable");
  const char* why = "Permission denied";
  if (getuid() == 0) {
    readOnly.emplace(folder, 64 * 1024, true);
    if (readOnly->path().empty())
      GTEST_SKIP() << "cannot mount a read-only file system here: " << readOnly->whyNot();
    folder = readOnly->path();
    why = "Read-only file system";
  } else {
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  }
  const RunResult run = runVelmora({"convert", fixture("rgb.png"), folder + "/out.png"});
  EXPECT_EQ(run.exitCode, 3);
  expectOneLine(run);
  EXPECT_NE(run.err.find("cannot write into folder " + folder + ": " + why), std::string::npos) << run.err;
  EXPECT_TRUE(listFolder(folder).empty());
  if (!readOnly) chmod(folder.c_str(), 0755);
}

// Wrong arguments are exit 2 with one line that says what is wrong, before any file is touched.
TEST(VelmoraCommand, WrongArgumentsAreExitTwo) {
  const std::string folder = tooltest::freshFolder("arguments");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* says;
  };
  const std::vector<Case> cases = {
      {{}, 2, "which command?"},
      {{"photo", fixture("rgb.png"), folder + "/a.jpg", "--soft", "-1"},
       2,
       "--soft: wants a number from 0 to 1"},
      {{"photo", fixture("rgb.png"), folder + "/a.jpg", "--white", "1000"},
       2,
       "--white: wants a number from 0 to 1"},
      {{"photo", fixture("rgb.png"), folder + "/a.jpg", "--face", "0.5"}, 2, "need --landmarks FILE"},
      {{"convert", fixture("rgb.png"), folder + "/a.bmp"}, 2, "use .jpg, .png, .webp, .tif or .heic"},
      {{"convert", fixture("rgb.png"), fixture("rgb.png") + "/x/a.png"}, 3, "/x/a.png: Not a directory"},
      {{"convert", fixture("rgb.png"), folder + "/a.jpg", "--quality", "0"}, 2, "from 1 to 100"},
  };
  // --face without landmarks is refused when no face finder can find them.
  tooltest::RunOptions noFinder;
  noFinder.environment = {tooltest::kNoFinder};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const RunResult run = runVelmora(c.args, noFinder);
    EXPECT_EQ(run.exitCode, c.exitCode);
    expectOneLine(run);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  EXPECT_TRUE(listFolder(folder).empty());
  for (const char* command : {"photo", "frames", "landmarks", "points", "demo", "convert", "version"}) {
    SCOPED_TRACE(command);
    const RunResult help = runVelmora({command, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find(std::string("Usage: velmora ") + command), std::string::npos) << help.out;
    EXPECT_TRUE(help.err.empty()) << help.err;
  }
}

// The phone photo stored sideways comes out as the same photo turned upright by hand and written
// without any orientation: the same pixels, exactly.
TEST(VelmoraCommand, SidewaysPhotoComesOutAsTurnedByHand) {
  const testsupport::Image byHand = tooltest::turnedUpright6(readRaw(fixture("exif-6.jpg")));
  const std::string folder = tooltest::freshFolder("sideways");
  testsupport::savePng(folder + "/by-hand.png", byHand);
  ASSERT_EQ(runVelmora({"convert", fixture("exif-6.jpg"), folder + "/phone.png"}).exitCode, 0);
  ASSERT_EQ(runVelmora({"convert", folder + "/by-hand.png", folder + "/turned.png"}).exitCode, 0);
  const tooltest::RawPicture phone = readRaw(folder + "/phone.png");
  EXPECT_EQ(phone.width, 64);
  EXPECT_EQ(tooltest::maxAbsDifference(phone, readRaw(folder + "/turned.png"), 3), 0);
}

}  // namespace

namespace {

// Every option with a default shows it in --help, in the option's own text.
TEST(VelmoraCommand, HelpShowsTheDefaults) {
  struct Case {
    const char* command;
    const char* option;
    const char* shows;
  };
  const std::vector<Case> cases = {
      {"photo", "--skin", "(default face-aware)"},
      {"photo", "--soft", "(default 0.8)"},
      {"photo", "--ratio", "(default 0.25)"},
      {"photo", "--quality", "(default 92)"},
      {"photo", "--jobs", "(default: the machine's cores"},
      {"photo", "--flag", "(default 3 with landmarks"},
      {"frames", "--skin", "(default face-aware)"},
      {"frames", "--write-every", "(default 1)"},
      {"frames", "--size", "(default: the picture's)"},
      {"demo", "--out", "(default out)"},
      {"points", "--width", "(default 1400)"},
      {"landmarks", "--layout", "(default 95)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.option);
    const RunResult help = runVelmora({c.command, "--help"});
    ASSERT_EQ(help.exitCode, 0);
    const std::size_t at = help.out.find(std::string("  ") + c.option + " ");
    ASSERT_NE(at, std::string::npos) << help.out;
    // The option's text, which continues on the next line after a long value name.
    const std::string line = help.out.substr(at, help.out.find("\n  -", at) - at);
    EXPECT_NE(line.find(c.shows), std::string::npos) << line;
  }
}

// --ratio says which way it goes, and it does go that way: at 0 the smoothing changes the portrait
// most, at 1 least.
TEST(VelmoraCommand, RatioIsDescribedTheWayItActs) {
  const RunResult help = runVelmora({"photo", "--help"});
  EXPECT_NE(
      help.out.find("--ratio L                       detail the smoothing keeps: 0 smooths most, 1 least"),
      std::string::npos)
      << help.out;
  const std::string folder = tooltest::freshFolder("ratio");
  const std::string portrait = testsupport::assetPath("portrait.png");
  std::vector<double> change;
  for (const char* ratio : {"0", "0.25", "1"}) {
    const std::string out = folder + "/r" + ratio + ".png";
    tooltest::RunOptions options;
    options.environment = {tooltest::kNoFinder};
    ASSERT_EQ(runVelmora({"photo", portrait, out, "--flag", "1", "--white", "0", "--ratio", ratio}, options)
                  .exitCode,
              0);
    change.push_back(tooltest::meanAbsDifference(readRaw(out), readRaw(portrait), 3));
  }
  EXPECT_GT(change[0], change[1] * 1.5);
  EXPECT_GT(change[1], change[2]);
}

}  // namespace
