// Nothing lost: outputs never replace what they may not, and a failed write leaves no trace.

#include "safe_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "image_io.h"
#include "tool_error.h"
#include "tool_test_support.h"

namespace {

namespace fs = std::filesystem;
using tooltest::fileBytes;
using tooltest::listFolder;
using tooltest::writeFile;
using velmora::tool::ExitCode;
using velmora::tool::OutputPolicy;
using velmora::tool::OutputTarget;
using velmora::tool::planOutput;
using velmora::tool::ToolError;
using velmora::tool::writeSafely;

std::string text(const std::string& path) {
  const std::vector<char> bytes = fileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// What planOutput says: the exit code of its refusal, or 0 when it allows the write.
int planCode(const std::string& output, const std::vector<std::string>& inputs, const OutputPolicy& policy) {
  try {
    planOutput(output, inputs, policy);
    return 0;
  } catch (const ToolError& e) {
    return static_cast<int>(e.code());
  }
}

// The input is found as a file, whatever name reaches it: the same name, a symbolic link either
// way, a hard link. Without --in-place it is refused, with it allowed; --overwrite is not enough.
TEST(SafeOutput, TheInputIsReplacedOnlyInPlace) {
  const std::string folder = tooltest::freshFolder("in");
  const std::string photo = folder + "/photo.jpg";
  writeFile(photo, "photo");
  fs::create_symlink("photo.jpg", folder + "/link.jpg");
  fs::create_hard_link(photo, folder + "/hard.jpg");
  struct Case {
    std::string input;
    std::string output;
  };
  const std::vector<Case> cases = {{photo, photo},
                                   {photo, folder + "/./photo.jpg"},
                                   {photo, folder + "/link.jpg"},
                                   {folder + "/link.jpg", photo},
                                   {photo, folder + "/hard.jpg"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input + " -> " + c.output);
    EXPECT_EQ(planCode(c.output, {"other.jpg", c.input}, {}), 2);
    EXPECT_EQ(planCode(c.output, {c.input}, OutputPolicy{false, true}), 2);
    const OutputTarget target = planOutput(c.output, {c.input}, OutputPolicy{true, false});
    EXPECT_TRUE(target.replaces());
    // A link is followed, so that it keeps pointing at the new content.
    EXPECT_FALSE(fs::is_symlink(target.path()));
    EXPECT_EQ(fs::canonical(target.path()), fs::canonical(c.output));
  }
  EXPECT_EQ(text(photo), "photo");
}

// Other files are replaced only with --overwrite; folders never, not even empty ones; a missing
// folder is made, and one that is not a folder is a file error.
TEST(SafeOutput, ExistingFilesAndFolders) {
  const std::string folder = tooltest::freshFolder("out");
  writeFile(folder + "/old.png", "old");
  fs::create_directory(folder + "/d.png");
  fs::create_symlink("gone.png", folder + "/dangling.png");
  const OutputPolicy none;
  const OutputPolicy all{true, true};
  struct Case {
    std::string output;
    int withoutFlags;
    int withFlags;
  };
  const std::vector<Case> cases = {
      {folder + "/new.png", 0, 0},
      {folder + "/old.png", 2, 0},
      {folder + "/d.png", 2, 2},
      {folder + "/dangling.png", 2, 2},
      {folder + "/missing/x.png", 0, 0},
      {folder + "/old.png/x.png", 3, 3},
      {"/dev/null", 2, 2},
      {"", 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(planCode(c.output, {}, none), c.withoutFlags);
    EXPECT_EQ(planCode(c.output, {}, all), c.withFlags);
  }
  EXPECT_TRUE(fs::is_directory(folder + "/d.png"));
  EXPECT_TRUE(fs::is_directory(folder + "/missing"));
  EXPECT_EQ(text(folder + "/old.png"), "old");
}

// A write that fails part way leaves neither the new file nor its temporary one, and the old
// output as it was.
TEST(SafeOutput, AFailedWriteLeavesNothing) {
  const std::string folder = tooltest::freshFolder("failed");
  writeFile(folder + "/old.png", "old");
  for (const char* name : {"old.png", "new.png"}) {
    SCOPED_TRACE(name);
    const OutputTarget target = planOutput(folder + "/" + name, {}, OutputPolicy{false, true});
    EXPECT_THROW(writeSafely(target,
                             [](int fd) {
                               ASSERT_EQ(write(fd, "half", 4), 4);
                               throw std::runtime_error("encoder failed");
                             }),
                 std::runtime_error);
    EXPECT_EQ(listFolder(folder), std::vector<std::string>{"old.png"});
    EXPECT_EQ(text(folder + "/old.png"), "old");
  }
}

// A finished write puts the whole new content in place: a symbolic link keeps pointing at it, the
// replaced file's permissions stay, and nothing else is left in the folder.
TEST(SafeOutput, AFinishedWriteReplacesInOneStep) {
  const std::string folder = tooltest::freshFolder("done");
  writeFile(folder + "/photo.jpg", "old photo");
  chmod((folder + "/photo.jpg").c_str(), 0640);
  fs::create_symlink("photo.jpg", folder + "/link.jpg");
  const OutputTarget target =
      planOutput(folder + "/link.jpg", {folder + "/link.jpg"}, OutputPolicy{true, false});
  writeSafely(target, [](int fd) { ASSERT_EQ(write(fd, "new photo", 9), 9); });
  EXPECT_TRUE(fs::is_symlink(folder + "/link.jpg"));
  EXPECT_EQ(text(folder + "/photo.jpg"), "new photo");
  struct stat info;
  ASSERT_EQ(stat((folder + "/photo.jpg").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(listFolder(folder), (std::vector<std::string>{"link.jpg", "photo.jpg"}));
}

// An output that appears while it is written (another program, another job) is not replaced
// without --overwrite.
TEST(SafeOutput, AnOutputThatAppearsMeanwhileIsKept) {
  const std::string folder = tooltest::freshFolder("race");
  const std::string output = folder + "/out.png";
  const OutputTarget target = planOutput(output, {}, {});
  try {
    writeSafely(target, [&](int fd) {
      writeFile(output, "theirs");
      ASSERT_EQ(write(fd, "ours", 4), 4);
    });
    ADD_FAILURE() << "replaced a file that appeared during the write";
  } catch (const ToolError& e) {
    EXPECT_EQ(e.code(), ExitCode::kUsage);
  }
  EXPECT_EQ(text(output), "theirs");
  EXPECT_EQ(listFolder(folder), std::vector<std::string>{"out.png"});
}

}  // namespace
