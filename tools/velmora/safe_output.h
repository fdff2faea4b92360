#pragma once

// Nothing lost: an output file appears whole or not at all, and replaces only what it may.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace velmora::tool {

struct OutputPolicy {
  // The output may be one of the inputs (compared as files, through links), which it replaces.
  bool inPlace = false;
  // The output may replace another existing file. A folder is never replaced.
  bool overwrite = false;
};

// Where an output will be written, checked against the inputs and the policy before any work.
class OutputTarget {
 public:
  // The name as given (for messages).
  const std::string& name() const { return name_; }
  // The file that is written: the name with symbolic links resolved, so a link keeps pointing at
  // the new content.
  const std::string& path() const { return path_; }
  // Whether an existing file (perhaps an input) is replaced.
  bool replaces() const { return replaces_; }
  // The replaced file's permission bits, which the new file takes over (a new file gets 0666
  // less the umask).
  mode_t replacedMode() const { return replacedMode_; }

 private:
  friend OutputTarget planOutput(const std::string&, const std::vector<std::string>&, const OutputPolicy&);
  std::string name_;
  std::string path_;
  bool replaces_ = false;
  mode_t replacedMode_ = 0;
};

// Checks that `output` may be written under `policy` given the command's `inputs`. Throws
// ToolError: ExitCode::kUsage for an output that is a folder or not a regular file, one of the
// inputs without policy.inPlace, or another existing file without policy.overwrite;
// ExitCode::kFile for a folder that cannot be made or written into. A missing folder is made.
OutputTarget planOutput(const std::string& output, const std::vector<std::string>& inputs,
                        const OutputPolicy& policy);

// Writes the file: `write` fills an open file descriptor of a new temporary file beside the
// target; once it returns, the file is flushed to the disk and renamed over the target in one
// step, and the folder is flushed. When `write` throws, or any step fails, the temporary file is
// removed and the target is as it was. An output that was not there at planning and has appeared
// since is not replaced. Throws ToolError (ExitCode::kFile) for a failed step, or what `write`
// threw.
void writeSafely(const OutputTarget& target, const std::function<void(int fd)>& write);

// From now on an interrupt (SIGINT, SIGTERM, SIGHUP) first removes the temporary files of the
// writes in progress, then ends the process as the signal does. For programs, not libraries: it
// replaces the process's handlers of those signals.
void removeTemporaryFilesOnInterrupt();

}  // namespace velmora::tool
