/*
 * Gives the tests two things: a look at files that bypasses the tool's own reader, and a way to
 * run the tool as a child process. Picture files become RawPicture values that the difference
 * functions compare sample by sample, and metadata is read through libvips, libtiff or libheif
 * depending on the file's extension. A run goes through startVelmora, which forks with output sent
 * to scratch files or a pseudo-terminal, and then finishVelmora, which collects the output and the
 * exit code. PrivateTmpfs keeps a second process alive for as long as its mount is needed.
 */
#include "tool_test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <libheif/heif.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vips/vips8>

#include "image_io.h"

// POSIX leaves this declaration to the program. startVelmora copies the list, so the test's own
// environment stays unchanged.
extern char** environ;

namespace tooltest {

namespace fs = std::filesystem;
using vips::VImage;

std::string fixture(const std::string& name) { return std::string(VELMORA_TOOL_DATA_DIR) + "/" + name; }

RawPicture readRaw(const std::string& path) {
  RawPicture raw;
  try {
    const VImage image = VImage::new_from_file(path.c_str());
    raw.width = image.width();
    raw.height = image.height();
    raw.bands = image.bands();
    raw.sixteenBit = image.format() == VIPS_FORMAT_USHORT;
    // Any format other than unsigned 16-bit is brought to 8 bits, so the loop below has just two
    // sample types to handle.
    const VImage samples = image.cast(raw.sixteenBit ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR);
    size_t size = 0;
    // libvips returns a newly allocated buffer, freed with g_free below. Its samples are
    // interleaved by band, row after row, which is the order RawPicture::at() indexes.
    void* data = samples.write_to_memory(&size);
    const size_t count = static_cast<size_t>(raw.width) * raw.height * raw.bands;
    raw.values.resize(count);
    for (size_t i = 0; i < count; ++i) {
      raw.values[i] =
          raw.sixteenBit ? static_cast<const uint16_t*>(data)[i] : static_cast<const uint8_t*>(data)[i];
    }
    g_free(data);
  } catch (const vips::VError& e) {
    // Decoding is lazy, so a damaged file may throw only at write_to_memory. Width and height are
    // then already set while values is still empty.
    ADD_FAILURE() << "cannot read " << path << ": " << e.what();
  }
  return raw;
}

// Width and height swap. A stored picture of 48 x 64 becomes 64 x 48: upright (0, 0) comes from
// stored column 0, row 63, and upright (63, 0) from stored column 0, row 0. The input needs at
// least three bands of 8-bit samples, as the cast keeps just the low byte.
testsupport::Image turnedUpright6(const RawPicture& stored) {
  testsupport::Image upright;
  upright.width = stored.height;
  upright.height = stored.width;
  upright.rgba.resize(static_cast<size_t>(upright.width) * upright.height * 4);
  for (int y = 0; y < upright.height; ++y) {
    for (int x = 0; x < upright.width; ++x) {
      // Orientation 6: the stored rows run down the upright photo's right side.
      for (int c = 0; c < 3; ++c)
        upright.pixel(x, y)[c] = static_cast<uint8_t>(stored.at(y, stored.height - 1 - x, c));
      upright.pixel(x, y)[3] = 255;
    }
  }
  return upright;
}

std::string metadataText(const std::string& path, const std::string& field) {
  const VImage image = VImage::new_from_file(path.c_str());
  // A type of 0 means the field is absent. An unreadable file is different: opening it throws, and
  // nothing here catches that.
  if (image.get_typeof(field.c_str()) == 0) return "";
  char* text = nullptr;
  if (vips_image_get_as_string(image.get_image(), field.c_str(), &text) != 0) return "";
  std::string result = text;
  g_free(text);
  return result;
}

std::vector<std::uint8_t> metadataBlob(const std::string& path, const std::string& field) {
  const VImage image = VImage::new_from_file(path.c_str());
  if (image.get_typeof(field.c_str()) == 0) return {};
  size_t length = 0;
  const auto* data = static_cast<const std::uint8_t*>(image.get_blob(field.c_str(), &length));
  // The blob belongs to the image, so its bytes are copied before the image goes out of scope.
  return std::vector<std::uint8_t>(data, data + length);
}

namespace {

// The caption (2:120) of bare IPTC records, or of the IPTC resource among Photoshop resources.
std::string iptcCaption(const std::uint8_t* data, std::size_t size) {
  // Looks for the record's header at each byte offset instead of parsing the structure around it,
  // which is why both layouts work. The header is five bytes: marker, record, dataset and a
  // big-endian length. For 1c 02 78 00 05 the length is 5, so at offset 0 the data must hold at
  // least 10 bytes. A length that runs past the end is taken as a chance match and the search goes
  // on.
  for (std::size_t i = 0; i + 5 <= size; ++i) {
    if (data[i] == 0x1c && data[i + 1] == 2 && data[i + 2] == 120) {
      const std::size_t length = static_cast<std::size_t>(data[i + 3]) << 8 | data[i + 4];
      if (i + 5 + length <= size) return std::string(reinterpret_cast<const char*>(data) + i + 5, length);
    }
  }
  return "";
}

// The text belongs to libtiff, so it is copied into the result while the file is still open.
std::string tiffText(TIFF* tiff, ttag_t tag) {
  const char* text = nullptr;
  return TIFFGetField(tiff, tag, &text) == 1 && text != nullptr ? text : "";
}

// A TIFF file's own tags, through libtiff: libvips reads neither its EXIF nor its IPTC.
WrittenMetadata tiffMetadata(const std::string& path) {
  WrittenMetadata m;
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (tiff == nullptr) {
    ADD_FAILURE() << "libtiff cannot open " << path;
    return m;
  }
  // TIFFGetField writes through untyped variable arguments, so each variable must have exactly the
  // type libtiff uses for the tag: 16 bits here, 32 bits for the counts below.
  std::uint16_t orientation = 0;
  if (TIFFGetField(tiff, TIFFTAG_ORIENTATION, &orientation) == 1) m.orientation = std::to_string(orientation);
  m.make = tiffText(tiff, TIFFTAG_MAKE);
  std::uint32_t length = 0;
  void* data = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_XMLPACKET, &length, &data) == 1)
    m.xmp.assign(static_cast<char*>(data), length);
  if (TIFFGetField(tiff, TIFFTAG_RICHTIFFIPTC, &length, &data) == 1) {
    // Counted in 4-byte words.
    m.iptcCaption = iptcCaption(static_cast<const std::uint8_t*>(data), std::size_t{length} * 4);
  }
  toff_t exif = 0;
  // Reading the EXIF directory makes it the current one, so the main directory's tags have to be
  // fetched before this step.
  if (TIFFGetField(tiff, TIFFTAG_EXIFIFD, &exif) == 1 && TIFFReadEXIFDirectory(tiff, exif) == 1) {
    m.dateTimeOriginal = tiffText(tiff, EXIFTAG_DATETIMEORIGINAL);
  }
  TIFFClose(tiff);
  return m;
}

// A HEIC file's XMP, through libheif: libvips 8.14 writes it but does not read it back.
std::string heifXmp(const std::string& path) {
  std::string xmp;
  heif_context* context = heif_context_alloc();
  heif_image_handle* handle = nullptr;
  // The handle is requested only once the file has been read. If either call fails, xmp stays
  // empty and only the context is left to free.
  if (heif_context_read_from_file(context, path.c_str(), nullptr).code == heif_error_Ok &&
      heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
    heif_item_id ids[8];
    const int n = heif_image_handle_get_list_of_metadata_block_IDs(handle, "mime", ids, 8);
    for (int i = 0; i < n; ++i) {
      if (std::string(heif_image_handle_get_metadata_content_type(handle, ids[i])) != "application/rdf+xml") {
        continue;
      }
      // The string must have its full size first, because libheif writes the whole block into it.
      // If several blocks match, the last one is returned.
      xmp.resize(heif_image_handle_get_metadata_size(handle, ids[i]));
      heif_image_handle_get_metadata(handle, ids[i], xmp.data());
    }
    heif_image_handle_release(handle);
  }
  heif_context_free(context);
  return xmp;
}

}  // namespace

WrittenMetadata writtenMetadata(const std::string& path) {
  // Only the exact ending ".tif" goes to libtiff; other names, ".tiff" included, are read through
  // libvips.
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".tif") == 0) return tiffMetadata(path);
  WrittenMetadata m;
  // libvips follows an EXIF value with a description in brackets, as in "6 (Right-top, ...)", so
  // only the value's own length is kept: one digit here, and below the 19 characters of
  // "YYYY:MM:DD HH:MM:SS".
  m.orientation = metadataText(path, "exif-ifd0-Orientation").substr(0, 1);
  m.make = metadataText(path, "exif-ifd0-Make").substr(0, 7);
  m.dateTimeOriginal = metadataText(path, "exif-ifd2-DateTimeOriginal").substr(0, 19);
  const std::vector<std::uint8_t> xmp = metadataBlob(path, "xmp-data");
  m.xmp.assign(xmp.begin(), xmp.end());
  if (path.size() > 5 && path.compare(path.size() - 5, 5, ".heic") == 0) m.xmp = heifXmp(path);
  const std::vector<std::uint8_t> iptc = metadataBlob(path, "iptc-data");
  // JPEG holds its IPTC among Photoshop resources, as "Photoshop 3.0" and the resource 0x0404.
  const std::string photoshop("Photoshop 3.0\0008BIM\004\004", 20);
  // The prefix is 14 bytes with its zero, then 4 for "8BIM" and 2 for the resource number, 20 in
  // all. Its length is passed explicitly because of the zero inside. Data without this prefix
  // leaves the caption empty.
  if (iptc.size() > photoshop.size() && std::equal(photoshop.begin(), photoshop.end(), iptc.begin())) {
    m.iptcCaption = iptcCaption(iptc.data(), iptc.size());
  }
  return m;
}

std::vector<std::uint8_t> srgbProfile() {
  VipsBlob* blob = VImage::profile_load("srgb");
  size_t length = 0;
  const auto* data = static_cast<const std::uint8_t*>(vips_blob_get(blob, &length));
  std::vector<std::uint8_t> bytes(data, data + length);
  // profile_load hands over a reference, which is dropped once the bytes have been copied.
  vips_area_unref(VIPS_AREA(blob));
  return bytes;
}

RawPicture asRaw(const velmora::tool::RgbaImage& image) {
  RawPicture raw;
  raw.width = image.width();
  raw.height = image.height();
  raw.bands = 4;
  raw.values.assign(image.data(), image.data() + image.byteSize());
  return raw;
}

namespace {

// Width and height must match, but each picture only needs at least the compared number of bands,
// so an RGBA picture can be compared with an RGB one over 3 bands.
bool sameShape(const RawPicture& a, const RawPicture& b, int bands) {
  if (a.width == b.width && a.height == b.height && a.bands >= bands && b.bands >= bands &&
      !a.values.empty()) {
    return true;
  }
  ADD_FAILURE() << "pictures differ in size: " << a.width << "x" << a.height << "x" << a.bands << " and "
                << b.width << "x" << b.height << "x" << b.bands << " (comparing " << bands << " bands)";
  return false;
}

}  // namespace

double meanAbsDifference(const RawPicture& a, const RawPicture& b, int bands) {
  // Large enough to fail any sensible upper bound too, besides the failure sameShape has already
  // recorded.
  if (!sameShape(a, b, bands)) return 1e9;
  double sum = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      for (int c = 0; c < bands; ++c) sum += std::abs(a.at(x, y, c) - b.at(x, y, c));
    }
  }
  return sum / (static_cast<double>(a.width) * a.height * bands);
}

int maxAbsDifference(const RawPicture& a, const RawPicture& b, int bands) {
  // 1 << 20 is above 65535, the largest difference two 16-bit samples can have.
  if (!sameShape(a, b, bands)) return 1 << 20;
  int most = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      for (int c = 0; c < bands; ++c) most = std::max(most, std::abs(a.at(x, y, c) - b.at(x, y, c)));
    }
  }
  return most;
}

// The picture must have at least one pixel, since the sum is divided by the pixel count, and the
// band must exist.
double meanOf(const RawPicture& picture, int band) {
  double sum = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) sum += picture.at(x, y, band);
  }
  return sum / (static_cast<double>(picture.width) * picture.height);
}

std::vector<char> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string readText(const std::string& path) {
  const std::vector<char> bytes = fileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::vector<std::string> listFolder(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory order is unspecified; sorting lets tests compare a listing with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

std::string freshFolder(const std::string& name) {
  const fs::path folder = testsupport::scratchPath(name);
  // Clears what an earlier run may have left under the same name.
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder.string();
}

// Counts newlines, so a last line without one is not included.
int RunResult::errLines() const { return static_cast<int>(std::count(err.begin(), err.end(), '\n')); }

RunningVelmora startVelmora(const std::vector<std::string>& args, const RunOptions& options) {
  // Gives each run its own output files, so several commands can be running at once.
  static int counter = 0;
  const std::string base = testsupport::scratchPath("run-" + std::to_string(counter++));
  RunningVelmora running;
  running.outFile = base + ".out";
  running.errFile = base + ".err";

  std::vector<std::string> argv = {VELMORA_TOOL_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argp;
  // argp points into the strings of argv, so argv must not change from here until the exec. envp
  // depends on env in the same way.
  for (std::string& a : argv) argp.push_back(a.data());
  argp.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    // A log setting in the tester's shell would otherwise reach the child. A test can still set it
    // through options.environment, which is applied later.
    if (std::strncmp(*e, "VELMORA_LOG=", 12) != 0) env.push_back(*e);
  }
  // The sanitizer runtime (GCC 12's) sometimes takes a dynamic TLS block of glibc 2.36 for one of
  // glibc 2.19's and scans a range that is no memory: its leak check at exit then crashes at random
  // (1 run in 100 or so of the command, whose GL driver and LLVM have dynamic TLS). The child's
  // dynamic TLS is left out of the check; its heap, stacks and static TLS are still scanned.
  auto asan = std::find_if(env.begin(), env.end(),
                           [](const std::string& e) { return e.rfind("ASAN_OPTIONS=", 0) == 0; });
  if (asan != env.end()) *asan += ":intercept_tls_get_addr=0";
  for (const std::string& entry : options.environment) {
    // The name keeps its '=', so replacing "A=" does not also remove "AB=". Each entry must
    // contain one: without it the name would be empty and match the whole environment.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    env.erase(
        std::remove_if(env.begin(), env.end(), [&](const std::string& e) { return e.rfind(name, 0) == 0; }),
        env.end());
    env.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int terminalChild = -1;
  if (options.terminal && openpty(&running.terminal, &terminalChild, nullptr, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
    running.terminal = -1;
  }
  running.pid = fork();
  if (running.pid == 0) {
    // Only calls that are safe between fork and exec.
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(running.outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = terminalChild >= 0 ? terminalChild
                                       : open(running.errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // 126 means the child's setup failed and 127 below that the program could not be executed, so
    // a test can tell either from the tool's own exit codes.
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    // Set after the redirections and kept across the exec. It also covers the files that receive
    // the child's output.
    if (options.fileSizeLimit) {
      const struct rlimit limit = {*options.fileSizeLimit, *options.fileSizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    execve(argp[0], argp.data(), envp.data());
    _exit(127);
  }
  // The parent must give up its copy of the child's end, or the read loop in finishVelmora would
  // never see the terminal close.
  if (terminalChild >= 0) close(terminalChild);
  return running;
}

// Call it once for each started run: it reaps the child, closes the terminal and deletes the
// output files.
RunResult finishVelmora(const RunningVelmora& running) {
  RunResult result;
  if (running.pid < 0) {
    result.err = "cannot fork";
    return result;
  }
  std::string terminal;
  if (running.terminal >= 0) {
    // Until every writer has closed the terminal (EIO), so that the child never waits for us.
    char buffer[4096];
    for (ssize_t n; (n = read(running.terminal, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR);) {
      if (n > 0) terminal.append(buffer, static_cast<size_t>(n));
    }
    close(running.terminal);
  }
  int status = 0;
  waitpid(running.pid, &status, 0);
  // A child ended by SIGINT (2) gives 130, one ended by SIGTERM (15) gives 143.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const std::vector<char> out = fileBytes(running.outFile);
  // With a terminal no error file was created; fileBytes then returns nothing and the terminal's
  // text is used instead.
  const std::vector<char> err = fileBytes(running.errFile);
  result.out.assign(out.begin(), out.end());
  result.err = running.terminal >= 0 ? terminal : std::string(err.begin(), err.end());
  fs::remove(running.outFile);
  fs::remove(running.errFile);
  return result;
}

RunResult runVelmora(const std::vector<std::string>& args, const RunOptions& options) {
  return finishVelmora(startVelmora(args, options));
}

PrivateTmpfs::PrivateTmpfs(const std::string& mountPoint, std::size_t bytes, bool readOnly) {
  // Must be absolute, because it is appended to the holder's root under /proc below.
  const std::string absolute = fs::absolute(mountPoint).string();
  fs::create_directories(absolute);
  const std::string options = "size=" + std::to_string(bytes);
  // The holder sends one int through this pipe: 0 once the mount is in place, otherwise the errno.
  // The constructor waits for it, so path_ is never set before the mount exists.
  int ready[2];
  if (pipe(ready) != 0) {
    whyNot_ = "no pipe";
    return;
  }
  holder_ = fork();
  if (holder_ == 0) {
    // The holder keeps the namespace (and so the mount) alive, and dies with the test.
    close(ready[0]);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int failure = 0;
    // The order matters: first a namespace of its own, then private propagation, so that the tmpfs
    // mounted last does not spread back to the namespace the test runs in.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", absolute.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) != 0) {
      failure = errno;
    }
    if (write(ready[1], &failure, sizeof failure) != sizeof failure) _exit(1);
    close(ready[1]);
    for (;;) pause();
  }
  // With the parent's write end closed, a holder that dies without reporting ends the read below
  // instead of blocking it.
  close(ready[1]);
  int failure = -1;
  if (holder_ < 0 || read(ready[0], &failure, sizeof failure) != sizeof failure) failure = -1;
  close(ready[0]);
  if (failure == 0) {
    // /proc/PID/root shows the file system as the holder sees it, so this process reaches the
    // tmpfs without joining the namespace. The path works only while the holder lives.
    path_ = "/proc/" + std::to_string(holder_) + "/root" + absolute;
  } else {
    whyNot_ = failure > 0 ? std::strerror(failure) : "the mount helper did not start";
  }
}

PrivateTmpfs::~PrivateTmpfs() {
  // The check matters, as kill with -1 would signal every process it may reach. Ending the holder
  // releases the namespace and with it the mount, and waitpid leaves no zombie. The mount point's
  // folder stays.
  if (holder_ > 0) {
    kill(holder_, SIGKILL);
    waitpid(holder_, nullptr, 0);
  }
}

}  // namespace tooltest
