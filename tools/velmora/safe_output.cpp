#include "safe_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "tool_error.h"

namespace velmora::tool {

namespace {

namespace fs = std::filesystem;

// Temporary names keep this much of the target's name, well inside any file system's name limit.
constexpr std::size_t kTempNameBaseLength = 64;
constexpr int kTempNameAttempts = 100;

std::string errorText() { return std::strerror(errno); }

std::string folderOf(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

void checkFolder(const std::string& folder) {
  struct stat info;
  if (stat(folder.c_str(), &info) != 0) {
    if (errno == ENOENT) throw ToolError(ExitCode::kFile, "no such folder: " + folder);
    throw ToolError(ExitCode::kFile, "cannot use folder " + folder + ": " + errorText());
  }
  if (!S_ISDIR(info.st_mode)) throw ToolError(ExitCode::kFile, folder + " is not a folder");
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    throw ToolError(ExitCode::kFile, "cannot write into folder " + folder + ": " + errorText());
  }
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Temporary files of the writes in progress, for the interrupt handler, which may only read
// them: a slot is claimed (kFilling), its path written, then published (kReady).
constexpr int kMaxPendingWrites = 64;
enum SlotState : int { kFree, kFilling, kReady };
struct PendingWrite {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};
PendingWrite g_pendingWrites[kMaxPendingWrites];

// A slot for `path`, or -1 when all are taken or the path is too long (the file is then only
// removed on the ordinary paths).
int rememberPendingWrite(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kMaxPendingWrites; ++i) {
    int expected = kFree;
    if (g_pendingWrites[i].state.compare_exchange_strong(expected, kFilling)) {
      std::memcpy(g_pendingWrites[i].path, path.c_str(), path.size() + 1);
      g_pendingWrites[i].state.store(kReady);
      return i;
    }
  }
  return -1;
}

void forgetPendingWrite(int slot) {
  if (slot >= 0) g_pendingWrites[slot].state.store(kFree);
}

void removePendingWritesAndStop(int signal) {
  for (PendingWrite& pending : g_pendingWrites) {
    if (pending.state.load() == kReady) unlink(pending.path);
  }
  // Ended as the signal ends a process, so that the caller sees the interrupt.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// A new file beside the target, removed again unless it was renamed into place.
class TemporaryFile {
 public:
  TemporaryFile(const std::string& folder, const std::string& targetName) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    const std::string base = fs::path(targetName).filename().string().substr(0, kTempNameBaseLength);
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
      char tag[17];
      std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(random()));
      const std::string candidate = (fs::path(folder) / ("." + base + "." + tag + ".velmora-tmp")).string();
      // Known to the interrupt handler before it exists, so that no interrupt falls between the two.
      pendingSlot_ = rememberPendingWrite(candidate);
      // 0666: the umask gives a new output the permissions of any other new file.
      fd_ = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ >= 0) {
        path_ = candidate;
        return;
      }
      const int error = errno;
      forgetPendingWrite(pendingSlot_);
      pendingSlot_ = -1;
      if (error != EEXIST) {
        throw ToolError(ExitCode::kFile, "cannot write into folder " + folder + ": " + std::strerror(error));
      }
    }
    throw ToolError(ExitCode::kFile, "cannot make a temporary file in folder " + folder);
  }
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) unlink(path_.c_str());
    forgetPendingWrite(pendingSlot_);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  // Flushed to the disk and closed: a rename after this cannot expose a half-written file.
  void finish(const std::string& name) {
    if (fsync(fd_) != 0) throw ToolError(ExitCode::kFile, "cannot write " + name + ": " + errorText());
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw ToolError(ExitCode::kFile, "cannot write " + name + ": " + errorText());
  }
  // Renamed into place: nothing to remove.
  void keep() { path_.clear(); }

 private:
  int fd_ = -1;
  std::string path_;
  int pendingSlot_ = -1;
};

// Moves `from` to `to` unless `to` exists, in one step.
void renameNoReplace(const std::string& from, const std::string& to, const std::string& name) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
    // File systems without the flag: a hard link fails as atomically when the name is taken.
    if (link(from.c_str(), to.c_str()) == 0) {
      unlink(from.c_str());
      return;
    }
  }
  if (errno == EEXIST) {
    throw ToolError(ExitCode::kUsage, name + " appeared while it was being written and is left as it is");
  }
  throw ToolError(ExitCode::kFile, "cannot write " + name + ": " + errorText());
}

// Makes the rename itself durable. Some file systems cannot flush a folder; the file is in place
// either way, so that is no failure.
void flushFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

OutputTarget planOutput(const std::string& output, const std::vector<std::string>& inputs,
                        const OutputPolicy& policy) {
  if (output.empty()) throw ToolError(ExitCode::kUsage, "the output name is empty");
  OutputTarget target;
  target.name_ = output;
  target.path_ = output;
  struct stat link;
  if (lstat(output.c_str(), &link) != 0) {
    if (errno != ENOENT) throw ToolError(ExitCode::kFile, "cannot use " + output + ": " + errorText());
    checkFolder(folderOf(output));
    return target;
  }
  struct stat file;
  if (stat(output.c_str(), &file) != 0) {
    throw ToolError(ExitCode::kUsage, output + " is a symbolic link to a file that does not exist");
  }
  if (S_ISDIR(file.st_mode)) {
    throw ToolError(ExitCode::kUsage, output + " is a folder; the output must be a file name");
  }
  if (!S_ISREG(file.st_mode)) throw ToolError(ExitCode::kUsage, output + " is not a regular file");
  if (S_ISLNK(link.st_mode)) target.path_ = fs::canonical(output).string();

  bool isInput = false;
  for (const std::string& input : inputs) {
    struct stat in;
    if (stat(input.c_str(), &in) == 0 && sameFile(in, file)) {
      if (!policy.inPlace) {
        throw ToolError(ExitCode::kUsage,
                        output + " is the input " + input + " (use --in-place to replace it)");
      }
      isInput = true;
    }
  }
  if (!isInput && !policy.overwrite) {
    throw ToolError(ExitCode::kUsage, output + " exists (use --overwrite to replace it)");
  }
  checkFolder(folderOf(target.path_));
  target.replaces_ = true;
  target.replacedMode_ = file.st_mode & 07777;
  return target;
}

void removeTemporaryFilesOnInterrupt() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, removePendingWritesAndStop);
}

void writeSafely(const OutputTarget& target, const std::function<void(int fd)>& write) {
  const std::string folder = folderOf(target.path());
  TemporaryFile temp(folder, target.path());
  if (target.replaces() && fchmod(temp.fd(), target.replacedMode()) != 0) {
    // A mode that cannot be set loses no data: the file keeps the default one.
  }
  write(temp.fd());
  temp.finish(target.name());
  if (target.replaces()) {
    if (rename(temp.path().c_str(), target.path().c_str()) != 0) {
      throw ToolError(ExitCode::kFile, "cannot write " + target.name() + ": " + errorText());
    }
  } else {
    renameNoReplace(temp.path(), target.path(), target.name());
  }
  temp.keep();
  flushFolder(folder);
}

}  // namespace velmora::tool
