// Landmark text files as the velmora command reads them (--landmarks, --from): any bytes, in each
// of the three layouts (byte 0 % 3: by the line count, 68, 95). A file is refused with a file
// error, or gives 95 finite points; what the command writes back of them reads in again as the
// same points to the written precision.

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command_line.h"
#include "landmark_file.h"
#include "tool_error.h"

namespace {

using namespace velmora::tool;

void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// A file of the bytes, in memory: its path names a regular file as a user's would.
class MemoryFile {
 public:
  MemoryFile() : fd_(memfd_create("landmarks", 0)) {
    if (fd_ < 0) fail("no memfd");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~MemoryFile() { close(fd_); }
  const std::string& write(const uint8_t* data, size_t size) {
    if (ftruncate(fd_, 0) != 0 || pwrite(fd_, data, size, 0) != static_cast<ssize_t>(size)) fail("no write");
    return path_;
  }

 private:
  int fd_;
  std::string path_;
};

constexpr int kLayouts[] = {kLayoutByLineCount, 68, 95};
// What two decimals of a written point may round away, beside the float's own rounding.
constexpr float kWrittenPrecision = 0.005f;
constexpr float kFloatRounding = 1.0f / (1 << 23);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static MemoryFile file;
  const int layout = kLayouts[data[0] % 3];
  const std::string& path = file.write(data + 1, size - 1);
  velmora::Landmarks points{};
  try {
    points = readLandmarkFile(path, layout);
  } catch (const ToolError& e) {
    if (e.code() != ExitCode::kFile) fail("a refusal that is not a file error");
    return 0;
  }
  for (float v : points) {
    if (!std::isfinite(v)) fail("a landmark that is not finite");
  }
  const std::vector<float> xy(points.begin(), points.end());
  const std::string text = formatPointPairs(xy);
  const std::string& again = file.write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  const std::vector<float> read = readPointPairs(again);
  if (read.size() != xy.size()) fail("the written points read back as another count");
  for (size_t i = 0; i < xy.size(); ++i) {
    if (!(std::fabs(read[i] - xy[i]) <= kWrittenPrecision + std::fabs(xy[i]) * kFloatRounding)) {
      fail("a written point reads back as another");
    }
  }
  return 0;
}
