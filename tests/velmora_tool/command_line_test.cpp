// The command's arguments: ranges, forms and contradictions are caught before any file is read.

#include "command_line.h"

#include <gtest/gtest.h>

#include "tool_error.h"

namespace {

using velmora::tool::checkPhotoReshape;
using velmora::tool::Command;
using velmora::tool::CommandLine;
using velmora::tool::ExitCode;
using velmora::tool::FrameCall;
using velmora::tool::parseCommandLine;
using velmora::tool::ToolError;

// For arguments a test expects to pass. A ToolError is not caught here, so a refused command line
// ends the calling test with that exception, while an unexpected help text only marks a failure
// and the command line is still returned.
CommandLine parse(const std::vector<std::string>& args) {
  const velmora::tool::ParseResult result = parseCommandLine(args);
  EXPECT_FALSE(result.help.has_value());
  return result.commandLine;
}

// The message of the usage error the arguments give; "" (and a test failure) when they pass.
std::string refusal(const std::vector<std::string>& args) {
  // The parsed result is dropped, since only the exception matters. The catch takes ToolError
  // alone, so an exception of an unrelated type is not mistaken for a refusal.
  try {
    parseCommandLine(args);
  } catch (const ToolError& e) {
    // The EXPECT form is needed here because gtest's ASSERT macros return without a value and do
    // not compile in a function that returns a string.
    EXPECT_EQ(e.code(), ExitCode::kUsage);
    return e.what();
  }
  // Reached only when nothing was thrown. The "" that follows contains none of the texts the
  // callers search for, so their own check fails as well, under the trace naming the arguments.
  ADD_FAILURE() << "accepted";
  return "";
}

// Gives SCOPED_TRACE a readable command line. The space goes in only once there is text before it,
// so {"demo", "--out", ""} becomes "demo --out " and the empty path shows as a trailing space.
std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
  return text;
}

// Levels and numbers outside their documented ranges are wrong arguments whose message names the
// option and the range; not-a-number is no number.
TEST(CommandLine, ValuesOutsideTheirRangesAreRefused) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // Each row has one bad value, and the rest of the row completes the command so that no other
  // refusal gets in first; --face and --eye therefore come with --landmarks. "nan" needs its own
  // row because every ordered comparison with it is false, so a test such as v < 0 || v > 1 would
  // let it through. "0.5x" would pass if only its leading 0.5 were read, and --flag 1.5 lies
  // between 0 and 3 but is not whole.
  const std::vector<Case> cases = {
      {{"photo", "a.jpg", "b.jpg", "--soft", "-1"}, "--soft: wants a number from 0 to 1, not '-1'"},
      {{"photo", "a.jpg", "b.jpg", "--soft", "1000"}, "--soft: wants a number from 0 to 1, not '1000'"},
      {{"photo", "a.jpg", "b.jpg", "--soft", "nan"}, "from 0 to 1"},
      {{"photo", "a.jpg", "b.jpg", "--soft", "inf"}, "from 0 to 1"},
      {{"photo", "a.jpg", "b.jpg", "--soft", "0.5x"}, "from 0 to 1"},
      {{"photo", "a.jpg", "b.jpg", "--white", "1.001"}, "--white: wants a number from 0 to 1"},
      {{"photo", "a.jpg", "b.jpg", "--ratio", "-0.01"}, "--ratio: wants a number from 0 to 1"},
      {{"photo", "a.jpg", "b.jpg", "--face", "-1.5", "--landmarks", "f"},
       "--face: wants a number from -1 to 1"},
      {{"photo", "a.jpg", "b.jpg", "--eye", "2", "--landmarks", "f"}, "--eye: wants a number from -1 to 1"},
      {{"photo", "a.jpg", "b.jpg", "--flag", "4"}, "--flag: wants a whole number from 0 to 3"},
      {{"photo", "a.jpg", "b.jpg", "--flag", "1.5"}, "--flag: wants a whole number from 0 to 3"},
      {{"photo", "a.jpg", "b.jpg", "--quality", "0"}, "--quality: wants a whole number from 1 to 100"},
      {{"photo", "a.jpg", "b.jpg", "--quality", "101"}, "--quality: wants a whole number from 1 to 100"},
      {{"photo", "a.jpg", "b.jpg", "--jobs", "0"}, "--jobs: wants a whole number from 1 to 256"},
      {{"photo", "a.jpg", "b.jpg", "--layout", "70"}, "--layout"},
      {{"photo", "a.jpg", "b.jpg", "--skin", "tanned"}, "--skin"},
      {{"convert", "a.jpg", "b.jpg", "--quality", "-5"}, "--quality: wants a whole number from 1 to 100"},
      {{"frames", "a.png", "--out", "d", "--bulge", "5", "--landmarks", "f"},
       "--bulge: wants a number from -1 to 1"},
      {{"frames", "a.png", "--out", "d", "--overstate", "-2", "--landmarks", "f"}, "from -1 to 1"},
      {{"frames", "a.png", "--out", "d", "--synthetic", "0"},
       "--synthetic: wants a whole number from 1 to 100000"},
      {{"frames", "a.png", "--out", "d", "--write-every", "-1"},
       "--write-every: wants a whole number from 0"},
      {{"points", "a.png", "b.png", "--landmarks", "f", "--width", "10"},
       "--width: wants a whole number from 64"},
      {{"frames", "a.png", "--out", ""}, "--out: wants a path, not an empty one"},
      {{"photo", "a.jpg", "--out", ""}, "--out: wants a path, not an empty one"},
      {{"landmarks", "a.jpg", "--out", ""}, "--out: wants a path, not an empty one"},
      {{"demo", "--out", ""}, "--out: wants a path, not an empty one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    // refusal() already reports a row that is accepted or has the wrong exit code. The search
    // below adds that the refusal is the intended one, and prints the message found instead.
    const std::string message = refusal(c.args);
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
  }
}

// The ends of the ranges are accepted, and every value reaches the arguments stage 2 hands to the
// engine.
TEST(CommandLine, ValuesInsideTheirRangesReachTheArguments) {
  // All options go in one call, which also shows that they can be combined. --soft 0, --white 1,
  // --face -1, --ratio 1, --flag 3 and --quality 100 are ends of their ranges; --layout is allowed
  // only because --landmarks is there too.
  const CommandLine line =
      parse({"photo", "a.jpg",    "b.webp", "--soft",  "0",          "--white",   "1",   "--face",
             "-1",    "--eye",    "0.25",   "--ratio", "1",          "--flag",    "3",   "--landmarks",
             "a.txt", "--layout", "68",     "--skin",  "adaptive",   "--quality", "100", "--jobs",
             "3",     "--mirror", "--lut",  "l.png",   "--overwrite"});
  ASSERT_EQ(line.command, Command::kPhoto);
  const velmora::tool::PhotoArgs& a = line.photo;
  // Exact comparison is sound for the numbers chosen: 0, 1, -1 and 0.25 all have exact binary
  // forms. A value such as 0.3 would bring rounding into the comparison.
  EXPECT_EQ(a.beauty.soften, 0.0f);
  EXPECT_EQ(a.beauty.whiten, 1.0f);
  EXPECT_EQ(a.reshape.face, -1.0f);
  EXPECT_EQ(a.reshape.eye, 0.25f);
  EXPECT_EQ(a.beauty.blurRatio, 1.0f);
  EXPECT_EQ(a.beauty.skinModel, velmora::SkinModel::kAdaptive);
  EXPECT_EQ(a.flag, 3);
  EXPECT_EQ(a.landmarks, "a.txt");
  EXPECT_EQ(a.layout, 68);
  EXPECT_EQ(a.quality, 100);
  EXPECT_EQ(a.jobs, 3);
  EXPECT_TRUE(a.mirror);
  EXPECT_EQ(a.lut, "l.png");
  EXPECT_TRUE(a.policy.overwrite);
  EXPECT_FALSE(a.policy.inPlace);
  // --face, --eye and --flag 3 are all present, so this does not tell which of them sets the mark.
  EXPECT_TRUE(a.reshapeGiven);
}

// photo's three forms, and arguments that contradict each other.
TEST(CommandLine, PhotoForms) {
  // With neither --out nor --in-place, the last of exactly two paths is the output. The same b.jpg
  // becomes an input in both forms below.
  CommandLine line = parse({"photo", "a.jpg", "b.jpg"});
  EXPECT_EQ(line.photo.inputs, std::vector<std::string>{"a.jpg"});
  EXPECT_EQ(line.photo.output, "b.jpg");
  line = parse({"photo", "a.jpg", "b.jpg", "dir", "--out", "out"});
  EXPECT_EQ(line.photo.inputs, (std::vector<std::string>{"a.jpg", "b.jpg", "dir"}));
  EXPECT_EQ(line.photo.outDir, "out");
  // The assignment replaced the whole command line, so the "b.jpg" of the first form cannot
  // linger; an empty output here comes from the --out form itself.
  EXPECT_EQ(line.photo.output, "");
  line = parse({"photo", "a.jpg", "b.jpg", "--in-place"});
  EXPECT_EQ(line.photo.inputs, (std::vector<std::string>{"a.jpg", "b.jpg"}));
  EXPECT_TRUE(line.photo.policy.inPlace);

  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // These are refused by parseCommandLine alone, as refusal() calls nothing else. The two rows
  // with --face or --eye also lack --landmarks, but what they must report is the clash with a
  // --flag of 0 or 1, which does no reshaping.
  const std::vector<Case> cases = {
      {{"photo", "a.jpg"}, "photo takes IN OUT"},
      {{"photo", "a.jpg", "b.jpg", "c.jpg"}, "photo takes IN OUT"},
      {{"photo"}, "files is required"},
      {{"photo", "a.jpg", "--out", "d", "--in-place"}, "give one of them"},
      {{"photo", "a.jpg", "b.jpg", "--layout", "68"}, "--layout describes --landmarks"},
      {{"photo", "a.jpg", "b.jpg", "--out", "d", "--landmarks", "f"}, "belongs to one photo"},
      {{"photo", "a.jpg", "b.jpg", "--face", "0.3", "--flag", "1"}, "--flag 1 does not"},
      {{"photo", "a.jpg", "b.jpg", "--eye", "0.3", "--flag", "0"}, "--flag 0 does not"},
      {{"photo", "a.jpg", "b.jpg", "--bogus"}, "--bogus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    const std::string message = refusal(c.args);
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    // Every refusal must also point to the subcommand's own help, including the one for an unknown
    // option.
    EXPECT_NE(message.find("velmora photo --help"), std::string::npos) << message;
  }
}

// --face, --eye and a reshaping --flag act through landmarks: without --landmarks they are an error
// unless the face finder will run; never silently ignored.
TEST(CommandLine, ReshapeNeedsLandmarksOrTheFinder) {
  struct Case {
    std::vector<std::string> args;
    bool refusedWithoutFinder;
  };
  // Giving the option is what counts, not its value: --eye 0 needs landmarks just as --face 0.3
  // does. Flags 2 and 3 need them even with neither option present, while --flag 1 does not.
  const std::vector<Case> cases = {
      {{"photo", "a.jpg", "b.jpg"}, false},
      {{"photo", "a.jpg", "b.jpg", "--soft", "0.2", "--flag", "1"}, false},
      {{"photo", "a.jpg", "b.jpg", "--face", "0.3"}, true},
      {{"photo", "a.jpg", "b.jpg", "--eye", "0"}, true},
      {{"photo", "a.jpg", "b.jpg", "--flag", "2"}, true},
      {{"photo", "a.jpg", "b.jpg", "--flag", "3"}, true},
      {{"photo", "a.jpg", "b.jpg", "--flag", "3", "--face", "1", "--landmarks", "f.txt"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    // Parsing has to accept every row, because whether the finder will run is not known to the
    // parser; it is passed to checkPhotoReshape afterwards as its second argument.
    const CommandLine line = parse(c.args);
    EXPECT_NO_THROW(checkPhotoReshape(line.photo, true));
    if (c.refusedWithoutFinder) {
      // Caught by hand instead of with EXPECT_THROW because the exit code and the message are both
      // examined.
      try {
        checkPhotoReshape(line.photo, false);
        ADD_FAILURE() << "accepted without landmarks";
      } catch (const ToolError& e) {
        EXPECT_EQ(e.code(), ExitCode::kUsage);
        EXPECT_NE(std::string(e.what()).find("--landmarks FILE"), std::string::npos) << e.what();
      }
    } else {
      EXPECT_NO_THROW(checkPhotoReshape(line.photo, false));
    }
  }
  // kFlagByLandmarks is settled by the second argument, 3 for true and 1 for false. An explicit
  // flag is returned as it is, so 2 stays 2 even with false.
  EXPECT_EQ(velmora::tool::resolvedFlag(velmora::tool::kFlagByLandmarks, true), 3);
  EXPECT_EQ(velmora::tool::resolvedFlag(velmora::tool::kFlagByLandmarks, false), 1);
  EXPECT_EQ(velmora::tool::resolvedFlag(2, false), 2);
}

// frames picks its camera call by the options given, and refuses mixtures and reshapes without
// landmarks.
TEST(CommandLine, FramesCallAndItsConflicts) {
  struct Pick {
    std::vector<std::string> extra;
    FrameCall call;
  };
  // No option or a plain --flag leaves the call at kFrame; --slim or --model alone is enough for
  // kRegionFrame, and --overstate for kCaricatureFrame.
  for (const Pick& p :
       {Pick{{}, FrameCall::kFrame}, Pick{{"--flag", "3", "--landmarks", "f"}, FrameCall::kFrame},
        Pick{{"--slim", "0.5", "--landmarks", "f"}, FrameCall::kRegionFrame},
        Pick{{"--model", "m.txt", "--landmarks", "f"}, FrameCall::kRegionFrame},
        Pick{{"--overstate", "0.5", "--landmarks", "f"}, FrameCall::kCaricatureFrame}}) {
    std::vector<std::string> args = {"frames", "a.png", "--out", "d"};
    args.insert(args.end(), p.extra.begin(), p.extra.end());
    SCOPED_TRACE(joined(args));
    EXPECT_EQ(parse(args).frames.call, p.call);
  }
  const CommandLine sized =
      parse({"frames", "a.png", "--out", "d", "--synthetic", "20", "--size", "720x1280"});
  // Width comes first in --size: 720x1280 is 720 wide and 1280 high.
  EXPECT_EQ(sized.frames.width, 720);
  EXPECT_EQ(sized.frames.height, 1280);

  struct Case {
    std::vector<std::string> extra;
    const char* says;
  };
  // The extras follow a command that is valid by itself, so each refusal is due to them. "b.png"
  // lands after the value of --out and so counts as a second picture. 9000x10 is well formed, yet
  // it gets the same message as the malformed 720 and the zero width of 0x5, so the size limits
  // are checked along with the form.
  const std::vector<Case> cases = {
      {{"--slim", "0.5", "--overstate", "0.5", "--landmarks", "f"}, "cannot be mixed"},
      {{"--slim", "0.5", "--face", "0.5", "--landmarks", "f"}, "belong to drawFrame"},
      {{"--bulge", "0.5", "--flag", "1", "--landmarks", "f"}, "belong to drawFrame"},
      {{"--overstate", "0.5", "--eye", "0.2", "--landmarks", "f"}, "not to --overstate"},
      {{"--slim", "0.5"}, "needs --landmarks"},
      {{"--face", "0.5"}, "needs --landmarks"},
      {{"--flag", "2"}, "needs --landmarks"},
      {{"--overstate", "0.5"}, "needs --landmarks"},
      {{"--size", "720x1280"}, "--size goes with --synthetic"},
      {{"--synthetic", "5", "--size", "720"}, "WIDTHxHEIGHT"},
      {{"--synthetic", "5", "--size", "0x5"}, "WIDTHxHEIGHT"},
      {{"--synthetic", "5", "--size", "9000x10"}, "WIDTHxHEIGHT"},
      {{"b.png", "--synthetic", "5"}, "exactly one picture"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"frames", "a.png", "--out", "d"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    SCOPED_TRACE(joined(args));
    const std::string message = refusal(args);
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
  }
}

// The other commands' forms.
TEST(CommandLine, OtherCommands) {
  EXPECT_EQ(parse({"convert", "a.jpg", "b.png"}).convert.output, "b.png");
  const CommandLine inPlace = parse({"convert", "a.jpg", "--in-place"});
  // In place, the single path serves as both input and output, so code that reads the output field
  // needs no special case.
  EXPECT_EQ(inPlace.convert.output, "a.jpg");
  EXPECT_TRUE(inPlace.convert.policy.inPlace);
  EXPECT_EQ(parse({"points", "a.png", "b.png", "--landmarks", "f"}).points.output, "b.png");
  EXPECT_EQ(parse({"landmarks", "a.jpg", "--out", "a.txt", "--overwrite"}).landmarks.out, "a.txt");
  EXPECT_EQ(parse({"landmarks", "--from", "a68.txt"}).landmarks.from, "a68.txt");
  EXPECT_EQ(parse({"demo"}).demo.outDir, "out");
  EXPECT_EQ(parse({"version"}).command, Command::kVersion);

  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // One path and three paths fail differently for convert: the first gets the IN OUT message, the
  // second a limit on the number of files. photo gives its IN OUT message for both, since its list
  // may be longer when --out is given.
  const std::vector<Case> cases = {
      {{}, "which command?"},
      {{"beautify", "a.jpg"}, "beautify"},
      {{"convert", "a.jpg"}, "convert takes IN OUT"},
      {{"convert", "a.jpg", "b.jpg", "c.jpg"}, "files: At Most 2"},
      {{"landmarks"}, "landmarks takes one image"},
      {{"landmarks", "a.jpg", "--from", "f"}, "--from takes the place of the image"},
      {{"landmarks", "a.jpg", "--overwrite"}, "--overwrite goes with --out FILE"},
      {{"points", "a.png", "b.png"}, "--landmarks"},
      {{"points", "a.png", "--landmarks", "f"}, "files"},
      {{"demo", "--portrait", "p.png"}, "--landmarks"},
      {{"demo", "extra"}, "extra"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    const std::string message = refusal(c.args);
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
  }
}

// --help on the command and on every subcommand gives its usage and nothing to run.
TEST(CommandLine, HelpOnEverySubcommand) {
  for (const char* command : {"photo", "frames", "landmarks", "points", "demo", "convert", "version"}) {
    SCOPED_TRACE(command);
    for (const char* flag : {"--help", "-h"}) {
      // Nothing but the command and the flag is passed, so help has to win over the checks for
      // required arguments: points without files or --landmarks would otherwise be refused.
      const velmora::tool::ParseResult result = parseCommandLine({command, flag});
      // Must be fatal, because the next line dereferences the optional.
      ASSERT_TRUE(result.help.has_value());
      EXPECT_NE(result.help->find(std::string("Usage: velmora ") + command), std::string::npos)
          << *result.help;
    }
  }
  const velmora::tool::ParseResult top = parseCommandLine({"--help"});
  ASSERT_TRUE(top.help.has_value());
  for (const char* command : {"photo", "frames", "landmarks", "points", "demo", "convert", "version"}) {
    // A plain substring search: it shows that the name occurs somewhere in the top-level help, not
    // that it has an entry of its own.
    EXPECT_NE(top.help->find(command), std::string::npos) << command;
  }
  // The ranges are documented where they are checked.
  const std::string photo = *parseCommandLine({"photo", "--help"}).help;
  // Both texts include a default, so changing a default or the wording of the help means changing
  // these lines too. The second does not name its option and would match any option with that
  // range and default.
  EXPECT_NE(photo.find("skin smoothing, 0 to 1 (default 0.8)"), std::string::npos) << photo;
  EXPECT_NE(photo.find("-1 to 1 (default 0.4)"), std::string::npos) << photo;
}

}  // namespace
