#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

extern char** environ;

namespace velmora::tool {

namespace {

constexpr std::size_t kReadChunk = 1 << 16;

// Both ends close on exec, so that a child started meanwhile by another thread holds neither
// (a stray copy of a write end would keep this child's input from ever ending).
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) {
      read = fds[0];
      write = fds[1];
    }
  }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  bool ok() const { return read >= 0; }
  void closeRead() {
    if (read >= 0) close(read);
    read = -1;
  }
  void closeWrite() {
    if (write >= 0) close(write);
    write = -1;
  }
};

// A write into a pipe whose reader has gone raises SIGPIPE, which would end the whole tool: for the
// length of the run it is held back on this thread, and one raised meanwhile is taken off again.
class SigpipeHeldBack {
 public:
  SigpipeHeldBack() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
  }
  ~SigpipeHeldBack() {
    const timespec now = {0, 0};
    while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeHeldBack(const SigpipeHeldBack&) = delete;
  SigpipeHeldBack& operator=(const SigpipeHeldBack&) = delete;

 private:
  sigset_t pipe_;
  sigset_t previous_;
};

bool readSome(int fd, std::string& into) {
  char buffer[kReadChunk];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n > 0) {
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  return n < 0 && (errno == EINTR || errno == EAGAIN);
}

}  // namespace

ChildResult runChild(const std::vector<std::string>& argv, const std::vector<ByteSpan>& input) {
  ChildResult result;
  const SigpipeHeldBack held;
  Pipe in, out, err;
  if (!in.ok() || !out.ok() || !err.ok()) {
    result.startError = errno;
    return result;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.read, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write, 1);
  posix_spawn_file_actions_adddup2(&actions, err.write, 2);
  // The child starts with no signal held back and SIGPIPE and SIGXFSZ as a program expects them,
  // whatever this process set for itself.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t reset;
  sigemptyset(&reset);
  sigaddset(&reset, SIGPIPE);
  sigaddset(&reset, SIGXFSZ);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &reset);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  in.closeRead();
  out.closeWrite();
  err.closeWrite();
  if (spawned != 0) {
    result.startError = spawned;
    return result;
  }
  result.started = true;

  fcntl(in.write, F_SETFL, fcntl(in.write, F_GETFL) | O_NONBLOCK);
  std::size_t span = 0;
  std::size_t offset = 0;
  auto skipEmpty = [&] {
    while (span < input.size() && offset == input[span].size) {
      ++span;
      offset = 0;
    }
  };
  skipEmpty();
  if (span == input.size()) in.closeWrite();
  bool outOpen = true;
  bool errOpen = true;
  while (outOpen || errOpen || in.write >= 0) {
    pollfd fds[3];
    nfds_t count = 0;
    int inAt = -1, outAt = -1, errAt = -1;
    if (in.write >= 0) {
      inAt = static_cast<int>(count);
      fds[count++] = {in.write, POLLOUT, 0};
    }
    if (outOpen) {
      outAt = static_cast<int>(count);
      fds[count++] = {out.read, POLLIN, 0};
    }
    if (errOpen) {
      errAt = static_cast<int>(count);
      fds[count++] = {err.read, POLLIN, 0};
    }
    if (poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (inAt >= 0 && fds[inAt].revents != 0) {
      const auto* bytes = static_cast<const char*>(input[span].data) + offset;
      const ssize_t n = ::write(in.write, bytes, input[span].size - offset);
      if (n > 0) {
        offset += static_cast<std::size_t>(n);
        skipEmpty();
        if (span == input.size()) in.closeWrite();
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        // The child stopped reading (EPIPE): what it says about that comes on its other streams.
        in.closeWrite();
      }
    }
    if (outAt >= 0 && fds[outAt].revents != 0) outOpen = readSome(out.read, result.out);
    if (errAt >= 0 && fds[errAt].revents != 0) errOpen = readSome(err.read, result.err);
  }
  in.closeWrite();
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace velmora::tool
