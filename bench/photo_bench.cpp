// Figures of the photo path: drawBitmap's work (Engine::beautifyPhoto, the same core call) on
// the bundled portrait enlarged to phone photo sizes, with its 95 landmarks scaled along. For each
// size: the call's time, the process's peak memory above what it held before the call (the photo
// itself is made before), and the tiles the engine cut the photo into (from its log).
//
//   velmora_photo_bench [--megapixels 12,50,100] [--budget-mib N] [--flag 3] [--runs 1]
//                       [--json FILE] [--write-raw PREFIX] [--crops DIR] [--collage COLUMNS,ROWS]
//   velmora_photo_bench --compare A.rgba B.rgba
//
// Pin llvmpipe's threads (LP_NUM_THREADS=2) when comparing times.

#include <malloc.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>
#include <vips/vips8>

#include "velmora/velmora.h"

namespace {

constexpr int kBytesPerPixel = 4;
// Phones save 4:3 photos.
constexpr double kAspect = 4.0 / 3.0;
// The crops across a tile border: pixels of the photo and their enlargement.
constexpr int kCropSide = 96;
constexpr int kCropZoom = 4;

struct Photo {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  velmora::Landmarks landmarks{};
  // With a collage, every cell's face (landmarks is the first).
  std::vector<velmora::Landmarks> faces;
};

long statusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  }
  return -1;
}

// Starts a new peak: VmHWM becomes the current resident size.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

vips::VImage loadPortrait(const std::string& path) {
  vips::VImage image = vips::VImage::new_from_file(path.c_str());
  if (!image.has_alpha()) image = image.bandjoin_const({255});
  return image.cast(VIPS_FORMAT_UCHAR);
}

// The portrait enlarged (nearest neighbour: its own colours) to about `megapixels` at 4:3, or to
// width x height when they are given; with `columns` x `rows`, a collage of that many copies of it,
// each with its face.
Photo makePhoto(const vips::VImage& one, const std::vector<float>& landmarks, double megapixels,
                int width = 0, int height = 0, int columns = 1, int rows = 1) {
  const vips::VImage portrait = one.replicate(columns, rows);
  Photo photo;
  photo.height = height > 0 ? height : static_cast<int>(std::lround(std::sqrt(megapixels * 1e6 / kAspect)));
  photo.width = width > 0 ? width : static_cast<int>(std::lround(photo.height * kAspect)) / 4 * 4;
  const double sx = static_cast<double>(photo.width) / portrait.width();
  const double sy = static_cast<double>(photo.height) / portrait.height();
  vips::VImage big =
      portrait.resize(sx, vips::VImage::option()->set("vscale", sy)->set("kernel", VIPS_KERNEL_NEAREST))
          .crop(0, 0, photo.width, photo.height);
  size_t size = 0;
  void* bytes = big.write_to_memory(&size);
  photo.rgba.assign(static_cast<std::uint8_t*>(bytes), static_cast<std::uint8_t*>(bytes) + size);
  g_free(bytes);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      velmora::Landmarks face{};
      for (size_t i = 0; i + 1 < landmarks.size() && i < face.size(); i += 2) {
        face[i] = static_cast<float>((landmarks[i] + column * one.width()) * sx);
        face[i + 1] = static_cast<float>((landmarks[i + 1] + row * one.height()) * sy);
      }
      photo.faces.push_back(face);
    }
  }
  photo.landmarks = photo.faces.front();
  if (photo.faces.size() == 1) photo.faces.clear();
  return photo;
}

std::vector<float> readPoints(const std::string& path) {
  std::ifstream in(path);
  std::vector<float> values;
  float v = 0.0f;
  while (in >> v) values.push_back(v);
  return values;
}

// A square of the picture around (cx, cy), enlarged `zoom` times, as a PNG.
void writeCrop(const std::vector<std::uint8_t>& rgba, int width, int height, int cx, int cy, int side,
               int zoom, const std::string& path) {
  vips::VImage image = vips::VImage::new_from_memory(const_cast<std::uint8_t*>(rgba.data()), rgba.size(),
                                                     width, height, kBytesPerPixel, VIPS_FORMAT_UCHAR);
  side = std::min({side, width, height});
  const int left = std::clamp(cx - side / 2, 0, width - side);
  const int top = std::clamp(cy - side / 2, 0, height - side);
  image.crop(left, top, side, side).zoom(zoom, zoom).pngsave(path.c_str());
}

int compareRaw(const std::string& a, const std::string& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  std::vector<char> va((std::istreambuf_iterator<char>(fa)), {}),
      vb((std::istreambuf_iterator<char>(fb)), {});
  if (va.empty() || va.size() != vb.size()) {
    std::fprintf(stderr, "sizes differ or files missing\n");
    return 1;
  }
  int maxAbs = 0;
  size_t differing = 0;
  double sum = 0.0;
  for (size_t i = 0; i < va.size(); ++i) {
    const int d = std::abs(static_cast<unsigned char>(va[i]) - static_cast<unsigned char>(vb[i]));
    maxAbs = std::max(maxAbs, d);
    differing += d > 0 ? 1 : 0;
    sum += d;
  }
  std::printf("max %d, mean %.5f, channels that differ %zu of %zu\n", maxAbs, sum / va.size(), differing,
              va.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Figures of the photo path"};
  std::vector<double> megapixels{12, 50, 100};
  double budgetMiB = 0;
  int flag = 3;
  int runs = 1;
  std::string json, rawPrefix, crops;
  std::vector<std::string> compare;
  std::vector<int> size;
  std::vector<int> collage{1, 1};
  float soft = 0.6f, white = 0.5f, ratio = 0.45f;
  app.add_option("--megapixels", megapixels, "photo sizes")->delimiter(',');
  app.add_option("--budget-mib", budgetMiB, "photo memory budget (default: the engine's)");
  app.add_option("--flag", flag, "drawBitmap flag");
  app.add_option("--runs", runs, "calls per size (the median time is reported)");
  app.add_option("--json", json, "write the table as JSON");
  app.add_option("--write-raw", rawPrefix, "write each result as PREFIX<MP>.rgba");
  app.add_option("--crops", crops, "write 4x crops across a tile border into this folder");
  app.add_option("--compare", compare, "compare two .rgba files")->expected(2);
  app.add_option("--soft", soft, "softLevel");
  app.add_option("--white", white, "whiteLevel");
  app.add_option("--ratio", ratio, "ratioLevel");
  app.add_option("--size", size, "one photo of WIDTH HEIGHT instead of --megapixels")->expected(2);
  app.add_option("--collage", collage, "the portrait repeated COLUMNS,ROWS times, every face given")
      ->expected(2)
      ->delimiter(',')
      ->check(CLI::PositiveNumber);
  CLI11_PARSE(app, argc, argv);
  if (!compare.empty()) return compareRaw(compare[0], compare[1]);
  if (VIPS_INIT(argv[0])) return 1;

  std::mutex logMutex;
  std::string planLine;
  velmora::EngineOptions options;
  options.logSink = [&](velmora::LogPriority, const char*, const char* text) {
    std::lock_guard<std::mutex> guard(logMutex);
    if (std::strstr(text, " tiles ") != nullptr) planLine = text;
  };
  velmora::Engine engine(options);
  if (budgetMiB > 0) engine.setPhotoMemoryBudget(static_cast<std::size_t>(budgetMiB * (1 << 20)));

  vips::VImage portrait = loadPortrait(VELMORA_ASSETS_DIR "/portrait.png");
  vips::VImage lut = loadPortrait(VELMORA_ASSETS_DIR "/lut/whitening.png");
  size_t lutSize = 0;
  void* lutBytes = lut.write_to_memory(&lutSize);
  engine.setLookupImage({static_cast<std::uint8_t*>(lutBytes), lut.width(), lut.height(),
                         static_cast<std::size_t>(lut.width()) * kBytesPerPixel});
  g_free(lutBytes);
  const std::vector<float> points = readPoints(VELMORA_BENCH_DATA_DIR "/portrait.landmarks95.txt");

  {
    // The GL driver loaded and its compiler started, as in an app that draws: a small photo first.
    Photo warm = makePhoto(portrait, points, 0.05);
    velmora::PhotoRequest request;
    request.flags = 3;
    request.landmarks = warm.landmarks;
    request.landmarkWidth = warm.width;
    request.landmarkHeight = warm.height;
    engine.beautifyPhoto(
        {warm.rgba.data(), warm.width, warm.height, static_cast<std::size_t>(warm.width) * kBytesPerPixel},
        request);
  }

  std::printf("%-6s %-12s %9s %9s %11s %12s  %s\n", "MP", "size", "seconds", "s per MP", "peak MiB",
              "budget MiB", "tiles");
  std::ostringstream rows;
  if (!size.empty()) megapixels = {size[0] * static_cast<double>(size[1]) / 1e6};
  for (double mp : megapixels) {
    Photo source = size.empty() ? makePhoto(portrait, points, mp, 0, 0, collage[0], collage[1])
                                : makePhoto(portrait, points, 0, size[0], size[1], collage[0], collage[1]);
    velmora::PhotoRequest request;
    request.flags = flag;
    request.landmarks = source.landmarks;
    // The first face is `landmarks`; the list holds the others.
    if (!source.faces.empty()) request.faces.assign(source.faces.begin() + 1, source.faces.end());
    request.landmarkWidth = source.width;
    request.landmarkHeight = source.height;
    request.pointFlipY = true;
    request.beauty.soften = soft;
    request.beauty.whiten = white;
    request.beauty.blurRatio = ratio;
    request.reshape.face = 1.0f;
    request.reshape.eye = 1.0f;
    std::vector<double> seconds;
    long peakKiB = 0;
    std::vector<std::uint8_t> pixels;
    for (int run = 0; run < runs; ++run) {
      pixels = source.rgba;  // the photo exists before the call, as an app's Bitmap does
      const velmora::MutableImageView view{pixels.data(), source.width, source.height,
                                           static_cast<std::size_t>(source.width) * kBytesPerPixel};
      malloc_trim(0);  // what earlier calls freed goes back, so that it is counted again
      resetPeak();
      const long before = statusKiB("VmRSS:");
      const auto start = std::chrono::steady_clock::now();
      const velmora::Status status = engine.beautifyPhoto(view, request);
      seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      peakKiB = std::max(peakKiB, statusKiB("VmHWM:") - before);
      if (status != velmora::Status::kOk) {
        std::fprintf(stderr, "%.0f MP: %s\n", mp, velmora::describe(status));
        return 1;
      }
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];
    const double realMp = static_cast<double>(source.width) * source.height / 1e6;
    std::printf("%-6.1f %5dx%-6d %9.2f %9.3f %11.1f %12.0f  %s\n", realMp, source.width, source.height,
                median, median / realMp, peakKiB / 1024.0, engine.photoMemoryBudget() / 1048576.0,
                planLine.c_str());
    rows << (rows.tellp() > 0 ? ",\n" : "") << "  {\"megapixels\": " << realMp
         << ", \"width\": " << source.width << ", \"height\": " << source.height
         << ", \"seconds\": " << median << ", \"peak_mib_above_before\": " << peakKiB / 1024.0
         << ", \"budget_mib\": " << engine.photoMemoryBudget() / 1048576.0 << ", \"plan\": \"" << planLine
         << "\"}";
    if (!rawPrefix.empty()) {
      std::ofstream(rawPrefix + std::to_string(static_cast<int>(mp)) + ".rgba", std::ios::binary)
          .write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    }
    if (!crops.empty()) {
      // On the face, across the tile border nearest to its middle.
      double faceX = 0.0, faceY = 0.0;
      for (size_t i = 0; i < source.landmarks.size(); i += 2) {
        faceX += source.landmarks[i] * 2.0 / source.landmarks.size();
        faceY += source.landmarks[i + 1] * 2.0 / source.landmarks.size();
      }
      int cx = static_cast<int>(faceX), cy = static_cast<int>(faceY);
      const size_t full = planLine.find("full ");
      int tw = 0, th = 0;
      if (full != std::string::npos && std::sscanf(planLine.c_str() + full, "full %dx%d", &tw, &th) == 2 &&
          tw > 0 && tw < source.width) {
        cx = tw * std::max(1, static_cast<int>(std::lround(faceX / tw)));
      }
      const std::string name = crops + "/tile_border_" + std::to_string(static_cast<int>(mp)) + "mp_";
      writeCrop(source.rgba, source.width, source.height, cx, cy, kCropSide, kCropZoom, name + "before.png");
      writeCrop(pixels, source.width, source.height, cx, cy, kCropSide, kCropZoom, name + "after.png");
      std::printf("crops around (%d, %d): %sbefore.png, %safter.png\n", cx, cy, name.c_str(), name.c_str());
    }
  }
  if (!json.empty()) std::ofstream(json) << "[\n" << rows.str() << "\n]\n";
  vips_shutdown();
  return 0;
}
