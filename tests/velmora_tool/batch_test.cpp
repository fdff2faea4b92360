// velmora photo on many photos at once: IN... --out DIR and IN... --in-place, folders expanded to
// their files, --jobs photos at once; each photo done, skipped or failed on its own, a summary line
// at the end and the exit code of the first failure.

#include <gtest/gtest.h>

#include <filesystem>

#include "image_io.h"
#include "tool_test_support.h"

namespace {

namespace fs = std::filesystem;
using tooltest::fixture;
using tooltest::listFolder;
using tooltest::readRaw;
using tooltest::RunResult;

RunResult photo(std::vector<std::string> args, tooltest::RunOptions options = {}) {
  args.insert(args.begin(), "photo");
  options.environment.push_back(tooltest::kNoFinder);
  return tooltest::runVelmora(args, options);
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A folder with a good photo, a broken one and a file that is no picture: the good one is written,
// the broken one fails with its reason, the other is passed over without a word and is not
// counted; the exit code is the broken photo's (3). The output folder is made, and holds the one
// output only.
TEST(PhotoBatch, AFolderOfGoodBrokenAndOtherFiles) {
  const std::string in = tooltest::freshFolder("mixed-in");
  const std::string out = testsupport::scratchPath("mixed-out");
  fs::remove_all(out);
  fs::copy_file(fixture("rgb.png"), in + "/good.png");
  fs::copy_file(fixture("truncated.jpg"), in + "/broken.jpg");
  tooltest::writeFile(in + "/notes.txt", "not a picture\n");
  const RunResult run = photo({in, "--out", out, "--flag", "1"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_NE(run.out.find("2 photos: 1 done, 0 skipped, 1 failed"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("wrote " + out + "/good.png (64 x 48, smoothed and whitened)"), std::string::npos)
      << run.out;
  EXPECT_NE(run.err.find("velmora: " + in + "/broken.jpg: cannot read"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("notes.txt"), std::string::npos) << run.err;
  EXPECT_EQ(run.errLines(), 1) << run.err;
  EXPECT_EQ(listFolder(out), std::vector<std::string>{"good.png"});
  EXPECT_EQ(readRaw(out + "/good.png").width, 64);
  // No terminal: no progress bar.
  EXPECT_EQ(run.err.find('['), std::string::npos) << run.err;

  // A file named on the command line that is no picture is a failure, not passed over.
  const RunResult named = photo({fixture("not-an-image.png"), "--out", out, "--flag", "1"});
  EXPECT_EQ(named.exitCode, 3);
  EXPECT_NE(named.out.find("1 photo: 0 done, 0 skipped, 1 failed"), std::string::npos) << named.out;
  // A folder without pictures is no batch.
  const std::string none = tooltest::freshFolder("mixed-empty");
  tooltest::writeFile(none + "/notes.txt", "not a picture\n");
  const RunResult empty = photo({none, "--out", out});
  EXPECT_EQ(empty.exitCode, 3);
  EXPECT_EQ(empty.err, "velmora: no pictures in the folders given\n");
}

// Outputs that exist are skipped unless --overwrite; the inputs themselves only with --in-place; two
// inputs of one name give one output, and the second is skipped. Nothing skipped fails the batch.
TEST(PhotoBatch, WhatMayNotBeReplacedIsSkipped) {
  const std::string in = tooltest::freshFolder("skip-in");
  const std::string other = tooltest::freshFolder("skip-other");
  const std::string out = tooltest::freshFolder("skip-out");
  fs::copy_file(fixture("rgb.png"), in + "/a.png");
  fs::copy_file(fixture("exif-6.jpg"), in + "/b.jpg");
  fs::copy_file(fixture("grey.png"), other + "/a.png");
  fs::copy_file(fixture("grey.png"), out + "/b.jpg");
  const std::vector<char> oldB = tooltest::fileBytes(out + "/b.jpg");

  const RunResult first = photo({in, other + "/a.png", "--out", out, "--flag", "1"});
  EXPECT_EQ(first.exitCode, 0) << first.err;
  EXPECT_NE(first.out.find("3 photos: 1 done, 2 skipped, 0 failed"), std::string::npos) << first.out;
  EXPECT_NE(first.err.find("b.jpg exists (use --overwrite to replace it)"), std::string::npos) << first.err;
  EXPECT_NE(first.err.find("another input has the same output " + out + "/a.png"), std::string::npos)
      << first.err;
  EXPECT_EQ(tooltest::fileBytes(out + "/b.jpg"), oldB);
  // The first input of the name made the output: the colour photo, not the grey one.
  const tooltest::RawPicture a = readRaw(out + "/a.png");
  EXPECT_GT(std::abs(tooltest::meanOf(a, 0) - tooltest::meanOf(a, 2)), 5.0);

  const RunResult again = photo({in, "--out", out, "--flag", "1", "--overwrite"});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_NE(again.out.find("2 photos: 2 done, 0 skipped, 0 failed"), std::string::npos) << again.out;
  EXPECT_NE(tooltest::fileBytes(out + "/b.jpg"), oldB);

  // Into the folder they come from: only in place.
  const std::vector<char> inputA = tooltest::fileBytes(in + "/a.png");
  const RunResult same = photo({in, "--out", in, "--flag", "1", "--overwrite"});
  EXPECT_EQ(same.exitCode, 0) << same.err;
  EXPECT_NE(same.out.find("2 photos: 0 done, 2 skipped, 0 failed"), std::string::npos) << same.out;
  EXPECT_EQ(count(same.err, "--in-place"), 2) << same.err;
  EXPECT_EQ(tooltest::fileBytes(in + "/a.png"), inputA);
  const RunResult inPlace = photo({in, "--in-place", "--flag", "1"});
  EXPECT_EQ(inPlace.exitCode, 0) << inPlace.err;
  EXPECT_NE(inPlace.out.find("2 photos: 2 done, 0 skipped, 0 failed"), std::string::npos) << inPlace.out;
  EXPECT_NE(tooltest::fileBytes(in + "/a.png"), inputA);
  EXPECT_EQ(listFolder(in), (std::vector<std::string>{"a.png", "b.jpg"}));
}

// Photos worked on at once come out as they do one by one; on a terminal a progress bar counts them.
TEST(PhotoBatch, JobsAtOnceGiveTheSamePhotos) {
  const std::string in = tooltest::freshFolder("jobs-in");
  const std::vector<std::string> names = {"cmyk.jpg", "exif-3.jpg",  "exif-6.jpg", "grey.png",
                                          "p3.jpg",   "palette.png", "rgb.webp",   "alpha.png"};
  for (const std::string& name : names) fs::copy_file(fixture(name), in + "/" + name);
  const std::string one = tooltest::freshFolder("jobs-one");
  const std::string many = tooltest::freshFolder("jobs-many");
  const RunResult serial = photo({in, "--out", one, "--jobs", "1", "--flag", "1"});
  ASSERT_EQ(serial.exitCode, 0) << serial.err;
  tooltest::RunOptions terminal;
  terminal.terminal = true;
  const RunResult parallel = photo({in, "--out", many, "--jobs", "4", "--flag", "1"}, terminal);
  ASSERT_EQ(parallel.exitCode, 0) << parallel.err;
  EXPECT_NE(parallel.err.find("] 8/8 photos"), std::string::npos) << parallel.err;
  EXPECT_NE(parallel.out.find("8 photos: 8 done, 0 skipped, 0 failed"), std::string::npos) << parallel.out;
  ASSERT_EQ(listFolder(one), listFolder(many));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(tooltest::fileBytes(one + "/" + name), tooltest::fileBytes(many + "/" + name));
  }
}

}  // namespace

namespace {

// --recursive takes the pictures of sub-folders too (hidden ones left out) and mirrors the tree
// under --out; without it a folder of sub-folders says where its pictures are.
TEST(PhotoBatch, SubFoldersWithRecursiveAreMirroredUnderOut) {
  const std::string in = tooltest::freshFolder("tree-in");
  for (const char* folder : {"/sub/deeper", "/.hidden"}) fs::create_directories(in + folder);
  fs::copy_file(fixture("rgb.png"), in + "/sub/a.png");
  fs::copy_file(fixture("exif-6.jpg"), in + "/sub/deeper/b.jpg");
  fs::copy_file(fixture("grey.png"), in + "/.hidden/c.png");
  tooltest::writeFile(in + "/sub/notes.txt", "not a picture\n");
  const std::string out = testsupport::scratchPath("tree-out");
  fs::remove_all(out);

  const RunResult flat = photo({in, "--out", out, "--flag", "1"});
  EXPECT_EQ(flat.exitCode, 3);
  EXPECT_EQ(flat.err, "velmora: no pictures in the folders given (--recursive looks in their sub-folders)\n");

  const RunResult deep = photo({in, "--out", out, "--flag", "1", "--recursive"});
  ASSERT_EQ(deep.exitCode, 0) << deep.err;
  EXPECT_NE(deep.out.find("2 photos: 2 done, 0 skipped, 0 failed"), std::string::npos) << deep.out;
  EXPECT_TRUE(deep.err.empty()) << deep.err;
  EXPECT_EQ(listFolder(out), std::vector<std::string>{"sub"});
  EXPECT_EQ(listFolder(out + "/sub"), (std::vector<std::string>{"a.png", "deeper"}));
  EXPECT_EQ(listFolder(out + "/sub/deeper"), std::vector<std::string>{"b.jpg"});
  EXPECT_EQ(readRaw(out + "/sub/deeper/b.jpg").width, 64);
  // In place, the tree is its own output.
  const RunResult inPlace = photo({in, "--in-place", "--flag", "1", "--recursive"});
  EXPECT_EQ(inPlace.exitCode, 0) << inPlace.err;
  EXPECT_NE(inPlace.out.find("2 photos: 2 done"), std::string::npos) << inPlace.out;
  // --recursive is about folders, which IN OUT is not.
  EXPECT_EQ(photo({fixture("rgb.png"), out + "/x.png", "--recursive"}).exitCode, 2);
}

// The folder of a single output is made, as --out makes its folder.
TEST(PhotoBatch, AnOutputsFolderIsMade) {
  const std::string base = tooltest::freshFolder("made");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"photo", fixture("rgb.png"), base + "/new/x.webp", "--flag", "1"},
        std::vector<std::string>{"convert", fixture("rgb.png"), base + "/other/deeper/x.png"}}) {
    SCOPED_TRACE(args[2]);
    tooltest::RunOptions options;
    options.environment = {tooltest::kNoFinder};
    const RunResult run = tooltest::runVelmora(args, options);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readRaw(args[2]).width, 64);
  }
}

}  // namespace
