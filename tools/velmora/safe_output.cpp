#include "safe_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>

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

// A missing folder of an output is made, as --out makes its folder.
void makeFolder(const std::string& folder) {
  std::error_code error;
  if (fs::exists(folder, error)) return;
  fs::create_directories(folder, error);
  if (error && !fs::is_directory(folder)) {
    throw ToolError(ExitCode::kFile, "cannot make folder " + folder + ": " + error.message());
  }
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Temporary files of the writes in progress, for the interrupt handler, which may only read
// them: a slot is claimed (kFilling), its path written, then marked kCreating while the file may
// be being made, and kReady once it is. Far more slots than writes can be in progress at once
// (one a job, and --jobs is at most 256).
constexpr int kMaxPendingWrites = 1024;
enum SlotState : int { kFree, kFilling, kCreating, kReady };
struct PendingWrite {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};
PendingWrite g_pendingWrites[kMaxPendingWrites];
// Set by the interrupt handler before it removes the files: a write that starts meanwhile
// removes its own.
std::atomic<bool> g_stopping{false};

const char kTemporarySuffix[] = ".velmora-tmp";
constexpr std::size_t kTagLength = 16;

// A slot for `path`. Throws ToolError (ExitCode::kFile) when the path is too long for the handler
// or every slot is taken: a temporary file the handler does not know could be left behind.
int rememberPendingWrite(const std::string& path) {
  if (path.size() >= PATH_MAX) throw ToolError(ExitCode::kFile, "the path is too long: " + path);
  for (int i = 0; i < kMaxPendingWrites; ++i) {
    int expected = kFree;
    if (g_pendingWrites[i].state.compare_exchange_strong(expected, kFilling)) {
      std::memcpy(g_pendingWrites[i].path, path.c_str(), path.size() + 1);
      g_pendingWrites[i].state.store(kCreating);
      return i;
    }
  }
  throw ToolError(ExitCode::kFile, "too many files are being written at once");
}

// The file of the slot exists (or its creation failed): the handler removes it from now on.
void markCreated(int slot) { g_pendingWrites[slot].state.store(kReady); }

void forgetPendingWrite(int slot) {
  if (slot >= 0) g_pendingWrites[slot].state.store(kFree);
}

bool creationUnderWay() {
  for (const PendingWrite& pending : g_pendingWrites) {
    if (pending.state.load() == kCreating) return true;
  }
  return false;
}

void removePendingWrites() {
  for (PendingWrite& pending : g_pendingWrites) {
    if (pending.state.load() == kReady) unlink(pending.path);
  }
}

void removePendingWritesAndStop(int signal) {
  g_stopping.store(true);
  removePendingWrites();
  // A thread that saw no stop yet may be making its file: once every such creation is over (or
  // after 2 s, should this very thread have been interrupted in one), the rest go too. A
  // creation that starts now sees the stop and makes nothing.
  const struct timespec moment = {0, 1'000'000};
  for (int waited = 0; waited < 2000 && creationUnderWay(); ++waited) nanosleep(&moment, nullptr);
  removePendingWrites();
  // Ended as the signal ends a process, so that the caller sees the interrupt.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// ".NAME.0123456789abcdef.velmora-tmp": a temporary file of this command's.
bool isTemporaryName(const std::string& name) {
  const std::size_t suffix = sizeof kTemporarySuffix - 1;
  if (name.size() < 1 + 1 + kTagLength + suffix + 1 || name[0] != '.' ||
      name.compare(name.size() - suffix, suffix, kTemporarySuffix) != 0) {
    return false;
  }
  const std::size_t tag = name.size() - suffix - kTagLength;
  return name[tag - 1] == '.' && name.find_first_not_of("0123456789abcdef", tag) == name.size() - suffix;
}

// Temporary files of this command's that a run killed without warning left in `folder` (SIGKILL,
// a power cut): the writer holds a lock on its file for as long as it lives, so a file whose lock
// can be had belongs to nobody. Looked at once per folder and run, before the first write into it.
void removeStaleTemporaryFiles(const std::string& folder) {
  static std::mutex mutex;
  static std::set<std::string> seen;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!seen.insert(folder).second) return;
  }
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  const int dirFd = dirfd(dir);
  while (const struct dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (!isTemporaryName(name)) continue;
    const int fd = openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened;
    struct stat named;
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named)) {
      unlinkat(dirFd, name.c_str(), 0);
    }
    close(fd);
  }
  closedir(dir);
}

// A new file beside the target, locked while it lives, removed again unless it was renamed into
// place.
class TemporaryFile {
 public:
  TemporaryFile(const std::string& folder, const std::string& targetName) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    const std::string base = fs::path(targetName).filename().string().substr(0, kTempNameBaseLength);
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
      char tag[kTagLength + 1];
      std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(random()));
      const std::string candidate = (fs::path(folder) / ("." + base + "." + tag + kTemporarySuffix)).string();
      // Known to the interrupt handler before it exists, so that no interrupt falls between the two.
      pendingSlot_ = rememberPendingWrite(candidate);
      // 0666: the umask gives a new output the permissions of any other new file.
      fd_ = g_stopping.load() ? -1 : open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      // EEXIST: the name is taken; 0: the file was made but is not ours (see ownedAfterLocking).
      const int error = fd_ < 0 ? errno : 0;
      markCreated(pendingSlot_);
      if (fd_ >= 0) {
        if (ownedAfterLocking(candidate)) {
          path_ = candidate;
          return;
        }
        ::close(fd_);
        fd_ = -1;
      }
      forgetPendingWrite(pendingSlot_);
      pendingSlot_ = -1;
      if (g_stopping.load()) throw ToolError(ExitCode::kFile, "interrupted");
      if (error != EEXIST && error != 0) {
        throw ToolError(ExitCode::kFile, "cannot write into folder " + folder + ": " + std::strerror(error));
      }
    }
    throw ToolError(ExitCode::kFile, "cannot make a temporary file in folder " + folder);
  }
  ~TemporaryFile() {
    if (!path_.empty()) unlink(path_.c_str());
    if (fd_ >= 0) ::close(fd_);
    forgetPendingWrite(pendingSlot_);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  // Flushed to the disk: a rename after this cannot expose a half-written file.
  void flush(const std::string& name) {
    if (fsync(fd_) != 0) throw ToolError(ExitCode::kFile, "cannot write " + name + ": " + errorText());
  }
  // Renamed into place: nothing to remove, and the lock is let go.
  void keep() {
    path_.clear();
    ::close(fd_);
    fd_ = -1;
  }

 private:
  // Locks the new file. Another run that looked for stale files between its creation and the lock
  // may have taken it for one and removed it; then it is not ours any more.
  bool ownedAfterLocking(const std::string& path) {
    if (g_stopping.load()) {
      unlink(path.c_str());
      return false;
    }
    struct stat opened;
    struct stat named;
    return flock(fd_, LOCK_EX) == 0 && fstat(fd_, &opened) == 0 && stat(path.c_str(), &named) == 0 &&
           sameFile(opened, named);
  }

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
    makeFolder(folderOf(output));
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
  // Every signal that ends a process and can be caught; SIGXFSZ is ignored (main).
  for (int signal :
       {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF}) {
    std::signal(signal, removePendingWritesAndStop);
  }
}

void writeSafely(const OutputTarget& target, const std::function<void(int fd)>& write) {
  const std::string folder = folderOf(target.path());
  removeStaleTemporaryFiles(folder);
  TemporaryFile temp(folder, target.path());
  write(temp.fd());
  // After the writing, which may open the file again by its name (a read-only mode would refuse).
  if (target.replaces() && fchmod(temp.fd(), target.replacedMode()) != 0) {
    // A mode that cannot be set loses no data: the file keeps the default one.
  }
  temp.flush(target.name());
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
