#pragma once

// Shared pieces of the velmora tool's tests: the fixtures, an independent look at picture files,
// and the velmora program run as a user runs it.

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image_io.h"
#include "rgba_image.h"

namespace tooltest {

// tests/data/tool/NAME
std::string fixture(const std::string& name);

// A file's pixels exactly as stored: no orientation, colour profile or depth applied. `values`
// holds width * height * bands samples (8- or 16-bit as the file has them).
struct RawPicture {
  int width = 0;
  int height = 0;
  int bands = 0;
  bool sixteenBit = false;
  std::vector<int> values;

  int at(int x, int y, int band) const { return values[(static_cast<size_t>(y) * width + x) * bands + band]; }
};
RawPicture readRaw(const std::string& path);
// The stored pixels of a photo with EXIF orientation 6 turned upright by hand, opaque.
testsupport::Image turnedUpright6(const RawPicture& stored);

// A file's metadata as libvips reads it back: a field's text ("" when absent) or blob.
std::string metadataText(const std::string& path, const std::string& field);
std::vector<std::uint8_t> metadataBlob(const std::string& path, const std::string& field);
// What a written file says of the metadata blocks the tests give it, each read by a reader other
// than the writer: "" for what is absent.
struct WrittenMetadata {
  // EXIF: IFD0's orientation and camera make, the EXIF directory's date taken.
  std::string orientation;
  std::string make;
  std::string dateTimeOriginal;
  std::string xmp;
  // IPTC record 2:120 (caption).
  std::string iptcCaption;
};
WrittenMetadata writtenMetadata(const std::string& path);
// The sRGB profile libvips writes.
std::vector<std::uint8_t> srgbProfile();

// The picture as velmora::tool reads it, as a RawPicture of 4 bands.
RawPicture asRaw(const velmora::tool::RgbaImage& image);
// The mean of |a - b| over every sample of bands 0..bands-1 (same sizes required).
double meanAbsDifference(const RawPicture& a, const RawPicture& b, int bands);
// The largest |a - b| likewise.
int maxAbsDifference(const RawPicture& a, const RawPicture& b, int bands);
// Mean of one band.
double meanOf(const RawPicture& picture, int band);

std::vector<char> fileBytes(const std::string& path);
std::string readText(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
// Names in a folder, sorted; hidden ones too.
std::vector<std::string> listFolder(const std::string& folder);
// A new empty folder of the running test's own.
std::string freshFolder(const std::string& name);

struct RunOptions {
  // RLIMIT_FSIZE of the child, in bytes.
  std::optional<rlim_t> fileSizeLimit;
  // "NAME=value" entries put into the child's environment, over the test's own.
  std::vector<std::string> environment;
  // The child's standard error is a terminal (a pseudo-terminal whose output lands in `err`).
  bool terminal = false;
};

// The environment entry that makes the face finder's model missing for the child.
inline const char* const kNoFinder = "VELMORA_FACE_MODEL=/nonexistent/shape_predictor.dat";

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
  // Lines written to standard error.
  int errLines() const;
};

// build/bin/velmora started with the arguments, not yet waited for.
struct RunningVelmora {
  pid_t pid = -1;
  std::string outFile;
  std::string errFile;
  // The pseudo-terminal's other end when standard error is one.
  int terminal = -1;
};
RunningVelmora startVelmora(const std::vector<std::string>& args, const RunOptions& options = {});
// Waits for it; a program ended by a signal has exit code 128 + the signal.
RunResult finishVelmora(const RunningVelmora& running);
// Both.
RunResult runVelmora(const std::vector<std::string>& args, const RunOptions& options = {});

// A small tmpfs of `bytes`, mounted in a mount namespace of its own so that nothing outside the
// test sees it and it vanishes with the test. path() reaches it from this process. A read-only one
// is a folder that nobody, root included, can write into.
class PrivateTmpfs {
 public:
  PrivateTmpfs(const std::string& mountPoint, std::size_t bytes, bool readOnly = false);
  ~PrivateTmpfs();
  PrivateTmpfs(const PrivateTmpfs&) = delete;
  PrivateTmpfs& operator=(const PrivateTmpfs&) = delete;
  // Empty when the machine does not allow the mount (not root, no namespaces).
  const std::string& path() const { return path_; }
  const std::string& whyNot() const { return whyNot_; }

 private:
  pid_t holder_ = -1;
  std::string path_;
  std::string whyNot_;
};

}  // namespace tooltest
