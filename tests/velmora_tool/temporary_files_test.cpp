// Temporary files: the command's own are removed by any signal it can catch, however many jobs
// write at once; a run killed outright leaves its temporary file, which the next run into that
// folder removes, and nothing half-written is ever renamed into place; libvips makes none.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <vips/vips8>

#include "tool_test_support.h"

namespace {

namespace fs = std::filesystem;
using tooltest::listFolder;
using tooltest::RunResult;

int temporaryFiles(const std::string& folder) {
  int n = 0;
  for (const std::string& name : listFolder(folder)) n += name.find(".velmora-tmp") != std::string::npos;
  return n;
}

// Waits until `folder` holds at least `count` temporary files of the command's, or it has ended.
bool waitForTemporaryFiles(const tooltest::RunningVelmora& running, const std::string& folder, int count) {
  for (int wait = 0; wait < 120000; ++wait) {
    if (temporaryFiles(folder) >= count) return true;
    if (waitpid(running.pid, nullptr, WNOHANG) != 0) return false;
    usleep(500);
  }
  return false;
}

std::string noisePicture(const std::string& name, int width, int height) {
  const std::string path = testsupport::scratchPath(name);
  vips::VImage::gaussnoise(width, height)
      .cast(VIPS_FORMAT_UCHAR)
      .bandjoin_const({128, 128})
      .write_to_file(path.c_str());
  return path;
}

// A sideways photo is decoded with random access, which libvips does through a temporary file of
// its own in TMPDIR once the picture is large; the command decodes it in memory. libvips's
// threshold is lowered so that the small fixture counts as large.
TEST(TemporaryFiles, DecodingMakesNoTemporaryFile) {
  const std::string tmp = tooltest::freshFolder("tmpdir");
  const std::string out = tooltest::freshFolder("decoded");
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, tmp.c_str(), IN_CREATE), 0);
  tooltest::RunOptions options;
  options.environment = {"TMPDIR=" + tmp, "VIPS_DISC_THRESHOLD=1k"};
  const RunResult run =
      tooltest::runVelmora({"convert", tooltest::fixture("exif-6.jpg"), out + "/up.png"}, options);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  char events[4096];
  const ssize_t n = read(watch, events, sizeof events);
  std::string created;
  for (ssize_t at = 0; at < n;) {
    const auto* event = reinterpret_cast<const struct inotify_event*>(events + at);
    created += std::string(event->len > 0 ? event->name : "?") + " ";
    at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
  }
  close(watch);
  EXPECT_EQ(created, "") << "files made in TMPDIR: " << created;
}

// A batch of --jobs 256 interrupted while a hundred photos wait to be written: every temporary
// file goes, whatever their number.
TEST(TemporaryFiles, AnInterruptedBatchOfManyJobsLeavesNone) {
  const std::string in = tooltest::freshFolder("many-in");
  const std::string out = tooltest::freshFolder("many-out");
  const std::string first = noisePicture("noise.png", 1200, 900);
  for (int i = 0; i < 100; ++i) fs::copy_file(first, in + "/p" + std::to_string(100 + i) + ".png");
  tooltest::RunOptions options;
  // A memory budget that holds them all, so that they do wait at once.
  options.environment = {tooltest::kNoFinder, "VELMORA_MEMORY_MIB=1000000"};
  const tooltest::RunningVelmora running =
      tooltest::startVelmora({"photo", in, "--out", out, "--jobs", "256", "--flag", "1"}, options);
  // More at once than the 64 the handler once knew.
  const bool many = waitForTemporaryFiles(running, out, 66);
  kill(running.pid, SIGINT);
  const RunResult run = tooltest::finishVelmora(running);
  if (!many) GTEST_SKIP() << "the photos were written before 66 waited at once";
  EXPECT_EQ(run.exitCode, 128 + SIGINT) << run.err;
  EXPECT_EQ(temporaryFiles(out), 0);
}

std::vector<std::string> temporaryNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const std::string& name : listFolder(folder)) {
    if (name.find(".velmora-tmp") != std::string::npos) names.push_back(name);
  }
  return names;
}

// SIGKILL cannot be caught: the write's temporary file stays, and nothing takes the output's name.
// The next run into the folder removes it; a temporary file of a run still writing stays.
TEST(TemporaryFiles, AKilledRunsFileIsRemovedByTheNextRunOnly) {
  const std::string folder = tooltest::freshFolder("killed");
  const std::string input = noisePicture("noise.jpg", 3000, 3000);
  const tooltest::RunningVelmora killed = tooltest::startVelmora({"convert", input, folder + "/big.heic"});
  ASSERT_TRUE(waitForTemporaryFiles(killed, folder, 1)) << "the command never started writing";
  kill(killed.pid, SIGKILL);
  EXPECT_EQ(tooltest::finishVelmora(killed).exitCode, 128 + SIGKILL);
  const std::vector<std::string> stale = temporaryNames(folder);
  ASSERT_EQ(stale.size(), 1u);
  EXPECT_FALSE(fs::exists(folder + "/big.heic"));

  // The next run removes it before it writes its own.
  const tooltest::RunningVelmora writing = tooltest::startVelmora({"convert", input, folder + "/slow.heic"});
  std::vector<std::string> names;
  for (int wait = 0; wait < 120000 && waitpid(writing.pid, nullptr, WNOHANG) == 0; ++wait) {
    names = temporaryNames(folder);
    if (names.size() == 1 && names != stale) break;
    usleep(500);
  }
  ASSERT_EQ(names.size(), 1u);
  EXPECT_NE(names, stale);
  // Another run into the folder leaves the file of the run that is still writing.
  const RunResult next =
      tooltest::runVelmora({"convert", tooltest::fixture("rgb.png"), folder + "/small.png"});
  EXPECT_EQ(next.exitCode, 0) << next.err;
  EXPECT_EQ(temporaryNames(folder), names);
  const RunResult slow = tooltest::finishVelmora(writing);
  EXPECT_EQ(slow.exitCode, 0) << slow.err;
  EXPECT_EQ(listFolder(folder), (std::vector<std::string>{"slow.heic", "small.png"}));
}

}  // namespace
