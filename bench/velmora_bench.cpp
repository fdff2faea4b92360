// Velmora's benchmark: camera frames through every draw call at two sizes, 2D and OES input,
// timed against one full-frame copy in the same run; photos at 1, 4 and 12 megapixels with their
// peak memory; the engine's own CPU work per frame (instruction counts under callgrind, and the
// CPU part timed natively); GL objects made per frame. Prints a table and writes JSON that a later
// run can be compared with (--compare).

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>
#include <vips/vips8>

#include "bench_cpu.h"
#include "bench_gl.h"
#include "velmora/velmora.h"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;
namespace fs = std::filesystem;

// The levels of the timed calls, kept fixed so that runs compare.
constexpr float kSoften = 0.7f;
constexpr float kWhiten = 0.5f;
constexpr float kReshapeLevel = 1.0f;
constexpr float kCaricatureLevel = 1.0f;

// The CPU part is the same at every size; under callgrind a small frame keeps the driver quick.
constexpr int kCallgrindWidth = 72;
constexpr int kCallgrindHeight = 128;
// Passed to the child as its frame count and used again as the divisor of its counts, so both
// sides must agree.
constexpr int kCallgrindFrames = 20;
// Drawn before the counters are zeroed, so that first-use costs stay out of the counts.
constexpr int kCallgrindWarmup = 2;
// An odd number, so that the median is one real round.
constexpr int kCpuRounds = 9;
constexpr int kCpuFramesPerRound = 2000;

// text() gives the same WxH form that parseSize reads. That string labels the variants and is the
// key under which toJson finds the copy time of a size.
struct Size {
  int width = 0;
  int height = 0;
  std::string text() const { return std::to_string(width) + "x" + std::to_string(height); }
};

// Accepts "720x1280"; refuses "720", which yields one number, and "0x160", whose width is not
// positive. Since size is written before the checks, it must not be used after a false result.
bool parseSize(const std::string& text, Size& size) {
  return std::sscanf(text.c_str(), "%dx%d", &size.width, &size.height) == 2 && size.width > 0 &&
         size.height > 0;
}

std::string asset(const std::string& name) { return std::string(VELMORA_ASSETS_DIR) + "/" + name; }

// ---- Pictures and landmarks ----

struct Picture {
  int width = 0;
  int height = 0;
  // Rows follow each other without padding, so the stride is width * 4.
  std::vector<uint8_t> rgba;
};

// The portrait scaled to cover width x height and cropped to its centre, RGBA; `scale`, `dx` and
// `dy` carry its pixel coordinates into the result.
Picture portraitAt(int width, int height, double* scale, double* dx, double* dy) {
  vips::VImage image = vips::VImage::new_from_file(asset("portrait.png").c_str());
  // The larger ratio makes the picture cover both sides. For a 400x600 image and a 720x1280 target
  // the ratios are 1.8 and 2.133, so it grows to about 853x1280. Then left is 66 and top 0, and a
  // point at x = 100 lands at 213.3 - 66 = 147.3.
  const double s =
      std::max(static_cast<double>(width) / image.width(), static_cast<double>(height) / image.height());
  image = image.resize(s, vips::VImage::option()->set("kernel", VIPS_KERNEL_LINEAR));
  const int left = (image.width() - width) / 2;
  const int top = (image.height() - height) / 2;
  image = image.extract_area(left, top, width, height);
  // The users of a Picture count four bytes per pixel, so an image without alpha gets an opaque
  // one.
  if (image.bands() == 3) image = image.bandjoin_const({255});
  // One byte per channel, whatever format the steps above produced; the buffer is copied out as
  // bytes.
  image = image.cast(VIPS_FORMAT_UCHAR);
  size_t bytes = 0;
  void* data = image.write_to_memory(&bytes);
  Picture picture{width, height,
                  std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + bytes)};
  // libvips hands the buffer over to the caller, and it comes from GLib's allocator. The pixels
  // have been copied into the vector by now.
  g_free(data);
  *scale = s;
  *dx = -left;
  *dy = -top;
  return picture;
}

// A half turn: camera frames are uploaded as the velmora command uploads them, so that the face
// mesh (flipX) and the eye bulges both land on the face.
Picture halfTurn(const Picture& p) {
  Picture out{p.width, p.height, std::vector<uint8_t>(p.rgba.size())};
  const size_t pixels = static_cast<size_t>(p.width) * p.height;
  // Reversing the pixel order turns rows and columns at once: in a 4x2 picture pixel 0, the top
  // left, goes to 7, the bottom right, and pixel 1 goes to 6. The four bytes of a pixel keep their
  // order.
  for (size_t i = 0; i < pixels; ++i) std::copy_n(&p.rgba[i * 4], 4, &out.rgba[(pixels - 1 - i) * 4]);
  return out;
}

// The portrait's 95 landmarks: its 68 points, carried into the picture and converted.
velmora::Landmarks portraitLandmarks(double scale, double dx, double dy) {
  std::ifstream in(asset("portrait.ibug68.txt"));
  std::vector<float> xy;
  float x = 0, y = 0;
  // Stops at the end of the file or at the first text that is not a number, so a pair cut short is
  // not added.
  while (in >> x >> y) {
    xy.push_back(static_cast<float>(x * scale + dx));
    xy.push_back(static_cast<float>(y * scale + dy));
  }
  // Zeroed first, so that the value is defined even when the conversion fails; a failure is
  // reported and the run goes on.
  velmora::Landmarks out{};
  if (velmora::landmarksFrom68(xy.data(), xy.size(), out) != velmora::Status::kOk) {
    std::fprintf(stderr, "bench: the portrait's landmarks did not convert\n");
  }
  return out;
}

// An engine that logs nothing, with the bundled shape model and face loaded.
std::unique_ptr<velmora::Engine> quietEngine() {
  velmora::EngineOptions options;
  options.logging = false;
  auto engine = std::make_unique<velmora::Engine>(options);
  engine->loadShapeModel(asset("overstate/model.txt"));
  engine->setShapeFace(asset("overstate/face_long.txt"));
  return engine;
}

Picture lookupImage() {
  vips::VImage image = vips::VImage::new_from_file(asset("lut/whitening.png").c_str());
  // Taken at its own size, unlike the portrait: resampling a lookup image would blend neighbouring
  // entries.
  if (image.bands() == 3) image = image.bandjoin_const({255});
  size_t bytes = 0;
  void* data = image.cast(VIPS_FORMAT_UCHAR).write_to_memory(&bytes);
  Picture picture{image.width(), image.height(),
                  std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + bytes)};
  g_free(data);
  return picture;
}

// Declared here because dumpOutput builds file names with it ahead of its definition.
std::string sanitize(const std::string& name);

// ---- Variants ----

struct Variant {
  // Name, size and input together form the key that matches a row with one from an earlier JSON
  // file. Changing any of these texts loses the "before" figure of that row.
  std::string name;   // what is drawn
  std::string size;   // output size
  std::string input;  // "2d" or "oes"
  // The closure holds pointers or references to the engine, the rig and the copy pass, so these
  // must stay where they are for as long as the variant is run.
  std::function<velmora::Status()> draw;
  int width = 0;
  int height = 0;
  GLuint framebuffer = 0;
  // Marks the reference of its size, whose medians the other variants are divided by.
  bool isCopy = false;
  std::vector<double> millis;
  // The process's CPU time of each call, the driver's threads included: on a software GL the
  // call's work, whatever else the machine runs at the time.
  std::vector<double> cpuMillis;
  // A sum over the measured frames; toJson turns it into a figure per frame.
  long objects = 0;
  int failures = 0;
};

// Takes its values by copy, so sorting leaves the caller's list in call order. An even count
// averages the two middle values: 1, 2, 4 and 9 give 3. An empty list gives 0.
double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Everything one output size needs: textures, slots and the frames of its variants.
struct SizeRig {
  // The variants' closures point into the rig, so it must not be moved or destroyed once
  // addVariants has seen it.
  Size size;
  bench::FrameTextures textures;
  velmora::Landmarks face{};
  // 2D, OES, 2D adaptive, OES adaptive, 2D face-aware, OES face-aware
  int slots[6] = {-1, -1, -1, -1, -1, -1};
};

bool setUpRig(velmora::Engine& engine, const Picture& lookup, SizeRig& rig) {
  double scale = 1, dx = 0, dy = 0;
  const Picture picture = portraitAt(rig.size.width, rig.size.height, &scale, &dx, &dy);
  rig.face = portraitLandmarks(scale, dx, dy);
  // Only the uploaded pixels are turned; rig.face stays in the coordinates of the upright picture.
  if (!bench::makeFrameTextures(rig.size.width, rig.size.height, halfTurn(picture).rgba, rig.textures)) {
    std::fprintf(stderr, "bench: could not make the %s textures\n", rig.size.text().c_str());
    return false;
  }
  const velmora::ImageView lut{lookup.rgba.data(), lookup.width, lookup.height,
                               static_cast<size_t>(lookup.width) * 4};
  // The lowest bit of the index selects the input, odd for OES, and the pair selects the skin
  // model. Index 3 is thus the OES slot of the adaptive pair. addVariants finds its slots by the
  // same rule, so the two must change together.
  for (int i = 0; i < 6; ++i) {
    const velmora::SlotResult slot = engine.createSlot(lut);
    if (!slot.ok()) return false;
    rig.slots[i] = slot.slot;
    engine.setUseOes(slot.slot, i % 2 == 1);
    // All six slots draw into one framebuffer, which therefore holds only the output of the last
    // call.
    engine.setOutputFramebuffer(slot.slot, rig.textures.output.framebuffer);
  }
  return true;
}

// The copy and nine calls, each on 2D and OES input.
constexpr size_t kVariantsPerSize = 19;

void addVariants(velmora::Engine& engine, SizeRig& rig, const bench::CopyPass& copy,
                 std::vector<Variant>& out) {
  const int w = rig.size.width;
  const int h = rig.size.height;
  Variant reference;
  reference.name = "copy (one pass)";
  reference.size = rig.size.text();
  // The copy exists for 2D input only, because its shader samples a sampler2D; OES variants are
  // measured against it too.
  reference.input = "2d";
  reference.isCopy = true;
  // Captures the rig by reference and reads its texture names at draw time.
  reference.draw = [&copy, &rig, w, h] {
    copy.draw(rig.textures.frame.backing, rig.textures.output.framebuffer, w, h);
    return velmora::Status::kOk;
  };
  out.push_back(reference);

  for (int oes = 0; oes < 2; ++oes) {
    velmora::FrameInput frame;
    // The kind of texture must match what setUseOes set on the slot chosen below.
    frame.texture = oes ? rig.textures.frame.texture : rig.textures.frame.backing;
    frame.inputWidth = w;
    frame.inputHeight = h;
    frame.flipX = true;
    frame.flipY = false;
    frame.outputWidth = w;
    frame.outputHeight = h;
    const int slot = rig.slots[oes];
    const int adaptiveSlot = rig.slots[2 + oes];
    const int faceAwareSlot = rig.slots[4 + oes];
    // A pointer, so that the closures below copy an address and not the landmarks; it points into
    // the rig.
    const velmora::Landmarks* face = &rig.face;
    velmora::BeautyLevels beauty;
    beauty.soften = kSoften;
    beauty.whiten = kWhiten;
    velmora::BeautyLevels adaptive = beauty;
    adaptive.skinModel = velmora::SkinModel::kAdaptive;
    velmora::BeautyLevels faceAware = beauty;
    faceAware.skinModel = velmora::SkinModel::kFaceAware;
    const velmora::FaceEyeLevels faceEye{kReshapeLevel, kReshapeLevel};
    const velmora::RegionLevels regions{kReshapeLevel, kReshapeLevel, kReshapeLevel, kReshapeLevel,
                                        kReshapeLevel};

    // Leaves width, height and framebuffer unset; the loop at the end fills them for the whole
    // batch.
    auto add = [&](const std::string& name, std::function<velmora::Status()> draw) {
      Variant v;
      v.name = name;
      v.size = rig.size.text();
      v.input = oes ? "oes" : "2d";
      v.draw = std::move(draw);
      out.push_back(std::move(v));
    };
    // The closures capture by value, and capturing the engine reference that way would copy the
    // engine itself. The other captured locals, such as frame and beauty, end with each loop pass,
    // so the copies are needed.
    velmora::Engine* e = &engine;
    for (int flag = 0; flag <= 3; ++flag) {
      add("drawFrame flag " + std::to_string(flag),
          [=] { return e->drawFrame(slot, frame, flag, velmora::LandmarkView(*face), beauty, faceEye); });
    }
    add("drawFrame flag 1 adaptive", [=] {
      return e->drawFrame(adaptiveSlot, frame, 1, velmora::LandmarkView(*face), adaptive, faceEye);
    });
    add("drawFrame flag 1 face-aware", [=] {
      return e->drawFrame(faceAwareSlot, frame, 1, velmora::LandmarkView(*face), faceAware, faceEye);
    });
    add("drawFrameV2 face",
        [=] { return e->drawRegionFrame(slot, frame, velmora::LandmarkView(*face), beauty, regions); });
    // The empty view stands for a frame in which no face was found.
    add("drawFrameV2 no face",
        [=] { return e->drawRegionFrame(slot, frame, velmora::LandmarkView(), beauty, regions); });
    add("drawOverstateFrame flag 3", [=] {
      return e->drawCaricatureFrame(slot, frame, 3, velmora::LandmarkView(*face), beauty, kCaricatureLevel);
    });
  }
  // Walks over the entries just added: 1 copy + 2 inputs * 9 calls = 19. If a call is added
  // without raising kVariantsPerSize, the first entries of the batch keep a width and height of 0
  // and are drawn with an empty viewport.
  for (size_t i = out.size() - kVariantsPerSize; i < out.size(); ++i) {
    out[i].width = w;
    out[i].height = h;
    out[i].framebuffer = rig.textures.output.framebuffer;
  }
}

// The output of a variant as a PNG (rows as the output holds them, bottom first).
void dumpOutput(const Variant& v, const std::string& dir) {
  std::vector<uint8_t> pixels(static_cast<size_t>(v.width) * v.height * 4);
  glBindFramebuffer(GL_FRAMEBUFFER, v.framebuffer);
  // No padding at row ends, to match the buffer sized above.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, v.width, v.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  const std::string path = dir + "/" + sanitize(v.name) + "_" + v.size + "_" + v.input + ".png";
  // libvips reads from this memory without taking a copy, so the file is written while the vector
  // is still alive.
  vips::VImage::new_from_memory(pixels.data(), pixels.size(), v.width, v.height, 4, VIPS_FORMAT_UCHAR)
      .write_to_file(path.c_str());
}

// Sums the time of all threads of the process, so it can exceed the elapsed time: two threads busy
// for 10 ms count as 20 ms. Seconds and nanoseconds are both brought to milliseconds.
double processCpuMillis() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// One call as an app makes it: the default framebuffer bound, the viewport the output's, and
// the GL idle before and after, so that the time is the call's own.
void runOnce(Variant& v, bool measured) {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, v.width, v.height);
  // Finishes work still queued from the previous variant, which would otherwise be charged to this
  // one.
  glFinish();
  const long objectsBefore = bench::glObjectsMade();
  const double cpuStart = processCpuMillis();
  // The wall clock starts after the CPU clock and stops before it, so that the CPU clock reads are
  // not part of the elapsed time.
  const auto start = Clock::now();
  const velmora::Status status = v.draw();
  // GL calls may return before their work is done; without this wait only the submission would be
  // timed.
  glFinish();
  const std::chrono::duration<double, std::milli> spent = Clock::now() - start;
  const double cpuSpent = processCpuMillis() - cpuStart;
  // Warm-up calls leave no trace in the variant, so objects made or failures met during them are
  // not counted.
  if (!measured) return;
  v.millis.push_back(spent.count());
  v.cpuMillis.push_back(cpuSpent);
  v.objects += bench::glObjectsMade() - objectsBefore;
  if (status != velmora::Status::kOk) ++v.failures;
}

// ---- Photos ----

struct PhotoResult {
  double megapixels = 0;
  int width = 0;
  int height = 0;
  std::vector<double> millis;
  // The largest rise over all repeats. It stays 0 when the peak could not be reset or read.
  double peakMiB = 0;
  int failures = 0;
};

// Looks for a line such as "VmRSS:   12345 kB". The colon added to the key keeps a field from
// matching a longer name, and strtol skips the blanks and stops at the unit. Returns -1 when the
// field or the file is absent.
long statusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
  }
  return -1;
}

// Resets the peak resident size to the current one (Linux 4.0 on).
bool resetPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  return static_cast<bool>(out);
}

void runPhotos(velmora::Engine& engine, const std::vector<double>& megapixels, int repeats,
               std::vector<PhotoResult>& results) {
  struct Photo {
    Picture original;
    Picture work;
    velmora::Landmarks face{};
  };
  std::vector<Photo> photos;
  for (double mp : megapixels) {
    // 3:4 portraits.
    const int w = std::max(16, static_cast<int>(std::lround(std::sqrt(mp * 1e6 * 3.0 / 4.0))));
    // Integer division: for 1 megapixel the width is 866 and the height 3464 / 3 = 1154, which
    // makes 999,364 pixels. The result keeps the requested size and the real sides separately.
    const int h = w * 4 / 3;
    double scale = 1, dx = 0, dy = 0;
    Photo photo;
    photo.original = portraitAt(w, h, &scale, &dx, &dy);
    // Allocated here, ahead of all measuring, so that the photo's own memory is already resident
    // when the peak is reset.
    photo.work = photo.original;
    photo.face = portraitLandmarks(scale, dx, dy);
    photos.push_back(std::move(photo));
    PhotoResult r;
    r.megapixels = mp;
    r.width = w;
    r.height = h;
    results.push_back(r);
  }
  // Each repeat goes through all the sizes, so a slow spell of the machine does not fall on one
  // size alone.
  for (int rep = 0; rep < repeats; ++rep) {
    for (size_t i = 0; i < photos.size(); ++i) {
      Photo& photo = photos[i];
      // The engine writes its result into the work buffer, so every repeat must start from the
      // original pixels. Both buffers have the same size, so the copy allocates nothing.
      std::copy(photo.original.rgba.begin(), photo.original.rgba.end(), photo.work.rgba.begin());
      velmora::MutableImageView view{photo.work.rgba.data(), photo.work.width, photo.work.height,
                                     static_cast<size_t>(photo.work.width) * 4};
      velmora::PhotoRequest request;
      request.flags = velmora::kFrameBeautyAndReshape;
      request.landmarks = velmora::LandmarkView(photo.face);
      request.landmarkWidth = photo.work.width;
      request.landmarkHeight = photo.work.height;
      request.pointFlipY = true;
      request.beauty.soften = kSoften;
      request.beauty.whiten = kWhiten;
      request.reshape = {kReshapeLevel, kReshapeLevel};
      // The order matters: reset the peak, note the resident size, then make the call. A peak left
      // from an earlier, larger photo would otherwise hide this one.
      const bool peakReset = resetPeak();
      const long before = statusKiB("VmRSS");
      const auto start = Clock::now();
      const velmora::Status status = engine.beautifyPhoto(view, request);
      const std::chrono::duration<double, std::milli> spent = Clock::now() - start;
      const long peak = statusKiB("VmHWM");
      results[i].millis.push_back(spent.count());
      if (peakReset && before >= 0 && peak >= 0) {
        // From KiB to MiB: 204,800 before and a peak of 307,200 give 100 MiB.
        results[i].peakMiB = std::max(results[i].peakMiB, (peak - before) / 1024.0);
      }
      if (status != velmora::Status::kOk) ++results[i].failures;
    }
  }
}

// ---- Instruction counts under callgrind ----

// The engine's calls and the pipeline calls inside them: what lies between is the engine's own
// CPU work (argument decoding, mesh, warps, transfer), the driver's lies below the pipeline.
struct CallPair {
  // The variant's name is tested against this prefix; the two functions are matched as text in the
  // annotated dump, and their closing "(" keeps longer function names out.
  const char* variantPrefix;
  const char* engineFunction;
  const char* pipelineFunction;
};
// The first matching prefix wins. "drawFrameV2 face" also begins with "drawFrame", so the plain
// entry has to stay behind the V2 one; it is also the fallback of callPairOf.
constexpr CallPair kCallPairs[] = {
    {"drawFrameV2", "velmora::Engine::drawRegionFrame(", "velmora::beauty::CameraPipeline::drawRegionFrame("},
    {"drawOverstateFrame", "velmora::Engine::drawCaricatureFrame(",
     "velmora::beauty::CameraPipeline::drawFrame("},
    {"drawFrame", "velmora::Engine::drawFrame(", "velmora::beauty::CameraPipeline::drawFrame("},
};

// The engine's own CPU work that runs inside the pipeline calls: where the eye bulges reach on the
// output, and the adaptive skin model's patches and estimate.
constexpr const char* kCpuInsidePipeline[] = {
    "velmora::mesh::bulgeOutputBoxes(",
    "velmora::beauty::placeSkinPatches(",
    "velmora::beauty::estimateSkinColour(",
};

const CallPair& callPairOf(const std::string& name) {
  for (const CallPair& pair : kCallPairs) {
    // rfind with position 0 matches only at the start of the name.
    if (name.rfind(pair.variantPrefix, 0) == 0) return pair;
  }
  return kCallPairs[2];
}

// Turns "drawFrame flag 1 face-aware" into "drawFrame_flag_1_face_aware", fit for file names and
// dump names. The original cannot be recovered from the result, so a lookup has to sanitize the
// known names and compare.
std::string sanitize(const std::string& name) {
  std::string out;
  for (char c : name) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return out;
}

// In the child under valgrind: every camera variant at a small size, one dump each.
int callgrindChild(int frames) {
  // Declared first, so that it is destroyed last: the engine and the copy pass delete GL objects
  // while the context still exists.
  velmora::appgl::HeadlessContext context;
  if (!context.ok()) return 1;
  const std::unique_ptr<velmora::Engine> enginePtr = quietEngine();
  velmora::Engine& engine = *enginePtr;
  const Picture lookup = lookupImage();
  bench::CopyPass copy;
  SizeRig rig;
  rig.size = {kCallgrindWidth, kCallgrindHeight};
  if (!setUpRig(engine, lookup, rig)) return 1;
  std::vector<Variant> variants;
  addVariants(engine, rig, copy, variants);
  for (Variant& v : variants) {
    // Only the calls on 2D input are counted; the copy pass does not enter the engine at all.
    if (v.isCopy || v.input != "2d") continue;
    for (int i = 0; i < kCallgrindWarmup; ++i) runOnce(v, false);
    // Clears what set-up and warm-up cost, so that the dump below covers exactly the measured
    // frames of this variant.
    CALLGRIND_ZERO_STATS;
    for (int i = 0; i < frames; ++i) runOnce(v, true);
    // The request reads the name after its statement: it must outlive it.
    const std::string dumpName = sanitize(v.name);
    // The name passed here ends up in the dump's trigger line, by which measureInstructions
    // recognises the variant.
    CALLGRIND_DUMP_STATS_AT(dumpName.c_str());
  }
  deleteFrameTextures(rig.textures);
  return 0;
}

// Inclusive instruction counts of the named functions in one dump, via callgrind_annotate.
std::map<std::string, double> inclusiveCounts(const std::string& dump,
                                              const std::vector<std::string>& functions) {
  std::map<std::string, double> counts;
  // Inclusive counts contain everything a function calls, which the later subtraction relies on.
  // The threshold of 100 keeps small functions in the listing, where a lower one would cut them
  // off.
  const std::string command = "callgrind_annotate --inclusive=yes --threshold=100 '" + dump + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return counts;
  char buffer[8192];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    const std::string line = buffer;
    for (const std::string& f : functions) {
      // The first line that contains the name supplies the count; later lines with the same name
      // are passed over.
      if (counts.count(f) || line.find(f) == std::string::npos) continue;
      std::string digits;
      // Collects the first number of the line and drops its commas: "1,234,567 (12.3%)" becomes
      // 1234567, since the blank ends the number before the percentage.
      for (char c : line) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
          digits += c;
        } else if (c != ',' && !digits.empty()) {
          break;
        }
      }
      if (!digits.empty()) counts[f] = std::stod(digits);
    }
  }
  pclose(pipe);
  return counts;
}

// Zero llvmpipe threads keep its rasterising on the calling thread. The child flag makes main run
// callgrindChild instead of the benchmark.
std::string callgrindCommand(const std::string& self, const std::string& outFile, int frames) {
  return "LP_NUM_THREADS=0 valgrind --tool=callgrind --dump-instr=no --callgrind-out-file=" + outFile + " " +
         self + " --callgrind-child --callgrind-frames " + std::to_string(frames);
}

// Runs this program under callgrind and reads the engine's own instructions per frame per variant.
json measureInstructions(const std::string& self, bool verbose) {
  // mkdtemp writes the final name into this array, so it cannot be a string literal. If no folder
  // can be made the result is null, and after a failed run it is an empty object; the table lists
  // no counts in either case.
  char pattern[] = "/tmp/velmora-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return json();
  const std::string dir = pattern;
  const std::string command = callgrindCommand(self, dir + "/cg.out", kCallgrindFrames);
  if (verbose) std::printf("CPU instructions: %s\n", command.c_str());
  const int rc = std::system((command + " >" + dir + "/valgrind.log 2>&1").c_str());
  json result = json::object();
  // The folder is left in place on this path, so that the log named in the message can be read. A
  // successful run removes it at the end.
  if (rc != 0) {
    std::fprintf(stderr, "bench: callgrind run failed (see %s/valgrind.log); no instruction counts\n",
                 dir.c_str());
    return result;
  }
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string path = entry.path().string();
    // Numbered dumps only; this passes over the log in the same folder.
    if (path.find("cg.out.") == std::string::npos) continue;
    std::ifstream in(path);
    std::string line, trigger;
    while (std::getline(in, line)) {
      // Callgrind notes why each dump was written; for a requested dump that is the name the child
      // gave. A dump without such a line is skipped below.
      if (line.rfind("desc: Trigger: Client Request: ", 0) == 0) {
        trigger = line.substr(std::string("desc: Trigger: Client Request: ").size());
        break;
      }
    }
    if (trigger.empty()) continue;
    // Map the dump back to its variant by its sanitized name.
    for (const char* name : {"drawFrame flag 0", "drawFrame flag 1", "drawFrame flag 2", "drawFrame flag 3",
                             "drawFrame flag 1 adaptive", "drawFrameV2 face", "drawFrameV2 no face",
                             "drawOverstateFrame flag 3"}) {
      if (sanitize(name) != trigger) continue;
      const CallPair& pair = callPairOf(name);
      std::vector<std::string> functions = {pair.engineFunction, pair.pipelineFunction};
      functions.insert(functions.end(), std::begin(kCpuInsidePipeline), std::end(kCpuInsidePipeline));
      const auto counts = inclusiveCounts(path, functions);
      // Without both counts the difference would mean nothing, so the variant is left out of the
      // result.
      if (counts.count(pair.engineFunction) && counts.count(pair.pipelineFunction)) {
        // With 5,000,000 instructions in the engine call and 4,600,000 in the pipeline call,
        // 400,000 lie between. If the functions inside the pipeline add 40,000, the sum is
        // 440,000, or 22,000 per frame over 20 frames.
        double own = counts.at(pair.engineFunction) - counts.at(pair.pipelineFunction);
        for (const char* f : kCpuInsidePipeline) own += counts.count(f) ? counts.at(f) : 0.0;
        result[name] = own / kCallgrindFrames;
      }
    }
  }
  fs::remove_all(dir);
  return result;
}

// ---- Output ----

json toJson(const std::vector<Variant>& variants, const std::vector<PhotoResult>& photos,
            const json& instructions, const bench::CpuTimes& cpu, int frames, int warmup) {
  json j;
  j["variants"] = json::array();
  j["photos"] = json::array();
  j["frames"] = frames;
  j["warmup"] = warmup;
  const char* threads = std::getenv("LP_NUM_THREADS");
  // Stored because the number of llvmpipe threads changes the times; empty when the variable is
  // not set.
  j["lp_num_threads"] = threads ? threads : "";
  // Filled in a pass of its own, so that the ratios below do not depend on where the copy stands
  // in the list.
  std::map<std::string, double> copyMillis, copyCpuMillis;
  for (const Variant& v : variants) {
    if (v.isCopy) copyMillis[v.size] = median(v.millis);
    if (v.isCopy) copyCpuMillis[v.size] = median(v.cpuMillis);
  }
  for (const Variant& v : variants) {
    const double ms = median(v.millis);
    // A variant is compared with the copy of its own size: 6 ms against a copy of 1.5 ms is 4
    // copies. A missing or zero copy time gives 0, not a division by zero.
    const double copy = copyMillis[v.size];
    const double cpuMs = median(v.cpuMillis);
    const double cpuCopy = copyCpuMillis[v.size];
    j["variants"].push_back(
        {{"name", v.name},
         {"size", v.size},
         {"input", v.input},
         {"median_ms", ms},
         {"min_ms", v.millis.empty() ? 0.0 : *std::min_element(v.millis.begin(), v.millis.end())},
         {"copies", copy > 0 ? ms / copy : 0.0},
         {"median_cpu_ms", cpuMs},
         {"cpu_copies", cpuCopy > 0 ? cpuMs / cpuCopy : 0.0},
         {"gl_objects_per_frame", v.millis.empty() ? 0.0 : double(v.objects) / v.millis.size()},
         {"failures", v.failures}});
  }
  for (const PhotoResult& p : photos) {
    j["photos"].push_back({{"megapixels", p.megapixels},
                           {"width", p.width},
                           {"height", p.height},
                           {"median_ms", median(p.millis)},
                           {"peak_mib", p.peakMiB},
                           {"failures", p.failures}});
  }
  j["cpu"]["instructions_per_frame"] = instructions;
  j["cpu"]["native_us"] = {
      {"face_eye", cpu.faceEyeMicros}, {"caricature", cpu.caricatureMicros}, {"region", cpu.regionMicros}};
  return j;
}

// Gives, for example, "drawFrame flag 1|720x1280|2d". Fields that an earlier file lacks read as
// empty text and do not throw.
std::string key(const json& v) {
  return v.value("name", "") + "|" + v.value("size", "") + "|" + v.value("input", "");
}

void printTable(const json& j, const json& before) {
  std::map<std::string, double> old;
  // With no earlier file the value is null, and after a failed parse it is a discarded value;
  // neither is an object, so the "before" column stays blank. The column shows copies and not
  // milliseconds, as a ratio to the same run's copy depends less on the machine's speed.
  if (before.is_object() && before.contains("variants")) {
    for (const json& v : before["variants"]) old[key(v)] = v.value("copies", 0.0);
  }
  std::printf("%-28s %-10s %-4s %10s %8s %8s %11s %6s\n", "call", "size", "in", "median ms", "copies",
              old.empty() ? "" : "before", "cpu copies", "GL/fr");
  for (const json& v : j["variants"]) {
    // Uses find, so that a variant absent from the earlier run prints a blank and not 0.00.
    const auto it = old.find(key(v));
    char previous[32] = "";
    if (it != old.end()) std::snprintf(previous, sizeof previous, "%.2f", it->second);
    std::printf("%-28s %-10s %-4s %10.2f %8.2f %8s %11.2f %6.1f%s\n", v["name"].get<std::string>().c_str(),
                v["size"].get<std::string>().c_str(), v["input"].get<std::string>().c_str(),
                v["median_ms"].get<double>(), v["copies"].get<double>(), previous, v.value("cpu_copies", 0.0),
                v["gl_objects_per_frame"].get<double>(), v["failures"].get<int>() ? "  FAILED" : "");
  }
  if (!j["photos"].empty()) {
    std::printf("\n%-28s %-10s %10s %12s\n", "drawBitmap (flag 3)", "size", "median ms", "peak MiB");
    for (const json& p : j["photos"]) {
      char name[32];
      std::snprintf(name, sizeof name, "%g MP", p["megapixels"].get<double>());
      const std::string size =
          std::to_string(p["width"].get<int>()) + "x" + std::to_string(p["height"].get<int>());
      std::printf("%-28s %-10s %10.1f %12.1f%s\n", name, size.c_str(), p["median_ms"].get<double>(),
                  p["peak_mib"].get<double>(), p["failures"].get<int>() ? "  FAILED" : "");
    }
  }
  const json& cpu = j["cpu"];
  std::printf("\nEngine CPU per frame beside the driver (callgrind instructions):\n");
  // An empty or null set of counts simply prints no lines here.
  for (const auto& item : cpu["instructions_per_frame"].items()) {
    std::printf("  %-28s %10.0f\n", item.key().c_str(), item.value().get<double>());
  }
  std::printf(
      "Mesh, warps and transfer timed natively (us per frame): face/eye %.2f, caricature %.2f, region %.2f\n",
      cpu["native_us"]["face_eye"].get<double>(), cpu["native_us"]["caricature"].get<double>(),
      cpu["native_us"]["region"].get<double>());
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Velmora benchmark: camera frames, photos and the engine's CPU work"};
  int frames = 40;
  int warmup = 5;
  std::vector<std::string> sizeTexts = {"720x1280", "1080x1920"};
  std::vector<double> megapixels = {1, 4, 12};
  int photoRepeats = 3;
  std::string outPath = "out/bench.json";
  std::string comparePath;
  bool smoke = false;
  bool noCallgrind = false;
  bool noPhotos = false;
  bool child = false;
  int childFrames = kCallgrindFrames;
  app.add_option("--frames", frames, "measured frames per variant (median)")->check(CLI::PositiveNumber);
  app.add_option("--warmup", warmup, "frames per variant before measuring")->check(CLI::NonNegativeNumber);
  app.add_option("--sizes", sizeTexts, "output sizes WxH");
  app.add_option("--megapixels", megapixels, "photo sizes in megapixels");
  app.add_option("--photo-repeats", photoRepeats, "calls per photo size (median)")
      ->check(CLI::PositiveNumber);
  app.add_option("--out", outPath, "JSON output");
  app.add_option("--compare", comparePath, "an earlier JSON output to show beside this run");
  app.add_flag("--smoke", smoke, "one frame of every variant at small sizes, checked; for the test suite");
  app.add_flag("--no-callgrind", noCallgrind, "skip the instruction counts under callgrind");
  app.add_flag("--no-photos", noPhotos, "skip drawBitmap");
  std::string dumpDir;
  app.add_option("--dump", dumpDir, "a folder to write each variant's output into, as PNG, after the run");
  // An empty group hides the option from the help text: these two are meant for the command that
  // callgrindCommand builds.
  app.add_flag("--callgrind-child", child)->group("");
  app.add_option("--callgrind-frames", childFrames)->group("");
  CLI11_PARSE(app, argc, argv);

  // Comes before the branch into the child, because both ways load pictures through libvips.
  if (VIPS_INIT(argv[0]) != 0) {
    std::fprintf(stderr, "bench: libvips did not start\n");
    return 1;
  }
  if (child) return callgrindChild(childFrames);

  char tempDir[] = "/tmp/velmora-smoke-XXXXXX";
  if (smoke) {
    // These replace values given on the command line. The single warm-up frame is still needed:
    // objects made on first use would otherwise fail the check for GL objects per frame.
    frames = 1;
    warmup = 1;
    sizeTexts = {"90x160", "180x320"};
    megapixels = {0.05, 0.2};
    photoRepeats = 1;
    noCallgrind = true;
    if (mkdtemp(tempDir) == nullptr) return 1;
    // Inside the temporary folder, which is removed once the file has been read back.
    outPath = std::string(tempDir) + "/bench.json";
  }
  std::vector<Size> sizes;
  for (const std::string& text : sizeTexts) {
    Size s;
    if (!parseSize(text, s)) {
      std::fprintf(stderr, "bench: not a size: %s\n", text.c_str());
      return 2;
    }
    sizes.push_back(s);
  }

  // Comes before the engines, the copy pass and the rigs, so it is destroyed after them.
  velmora::appgl::HeadlessContext context;
  if (!context.ok()) {
    std::fprintf(stderr, "bench: no GL ES 2.0 context: %s\n", context.failure().c_str());
    return 1;
  }
  const std::unique_ptr<velmora::Engine> enginePtr = quietEngine();
  velmora::Engine& engine = *enginePtr;
  const Picture lookup = lookupImage();
  bench::CopyPass copy;

  // Sized in full before any variant is made. The closures keep the addresses of these elements,
  // and a later growth would move them.
  std::vector<SizeRig> rigs(sizes.size());
  std::vector<Variant> variants;
  // An engine per size: each size's six slots among the engine's ten.
  std::vector<std::unique_ptr<velmora::Engine>> sizeEngines;
  for (size_t i = 0; i < sizes.size(); ++i) {
    rigs[i].size = sizes[i];
    sizeEngines.push_back(quietEngine());
    if (!setUpRig(*sizeEngines[i], lookup, rigs[i])) return 1;
  }
  for (size_t i = 0; i < rigs.size(); ++i) addVariants(*sizeEngines[i], rigs[i], copy, variants);

  // Round robin: every variant once per round, so that the machine's drift spreads over all.
  for (int round = 0; round < warmup + frames; ++round) {
    // With 5 warm-up and 40 measured frames, rounds 0 to 4 are run unrecorded and rounds 5 to 44
    // are recorded.
    for (Variant& v : variants) runOnce(v, round >= warmup);
  }
  if (!dumpDir.empty()) {
    fs::create_directories(dumpDir);
    // The landmarks drawn with, so that another build's outputs can be compared on the same face.
    for (const SizeRig& rig : rigs) {
      std::ofstream out(dumpDir + "/landmarks_" + rig.size.text() + ".txt");
      for (int i = 0; i < velmora::kLandmarkCount; ++i) {
        char line[64];
        // Nine significant digits are enough to read back exactly the same float.
        std::snprintf(line, sizeof line, "%.9g %.9g\n", rig.face[2 * i], rig.face[2 * i + 1]);
        out << line;
      }
    }
    for (Variant& v : variants) {
      if (v.isCopy) continue;
      // Drawn again, because variants of one size share a framebuffer and it holds whatever came
      // last. Unmeasured, so the figures stay as they are.
      runOnce(v, false);
      dumpOutput(v, dumpDir);
    }
  }
  std::vector<PhotoResult> photos;
  // The photos' engine has no slot of its own: it takes the lookup image directly.
  engine.setLookupImage(
      {lookup.rgba.data(), lookup.width, lookup.height, static_cast<size_t>(lookup.width) * 4});
  if (!noPhotos) runPhotos(engine, megapixels, photoRepeats, photos);
  // Uses only the first size and its landmarks. A smoke run takes one round of one frame, enough
  // to show that the calls work.
  const bench::CpuTimes cpu = bench::timeCpuWork(
      rigs[0].face, sizes[0].width, sizes[0].height, asset("overstate/model.txt"),
      asset("overstate/face_long.txt"), smoke ? 1 : kCpuRounds, smoke ? 1 : kCpuFramesPerRound);
  const json instructions = noCallgrind ? json::object() : measureInstructions(argv[0], true);
  for (size_t i = 0; i < rigs.size(); ++i) {
    // The slots name the output framebuffer, so they are released before it is deleted, each on
    // the engine that made it.
    for (int slot : rigs[i].slots) sizeEngines[i]->release(slot);
    bench::deleteFrameTextures(rigs[i].textures);
  }

  const json result = toJson(variants, photos, instructions, cpu, frames, warmup);
  json before;
  if (!comparePath.empty()) {
    std::ifstream in(comparePath);
    // The false argument turns exceptions off: a damaged file yields a discarded value. Reading
    // happens before the new file is written, so --compare and --out may name the same file.
    if (in) before = json::parse(in, nullptr, false);
  }
  printTable(result, before);

  const fs::path out(outPath);
  if (out.has_parent_path()) fs::create_directories(out.parent_path());
  {
    // The block closes the file, so that its whole content is on disk when the smoke check reads
    // it back.
    std::ofstream file(outPath);
    file << result.dump(2) << "\n";
  }
  std::printf("\nWritten: %s\n", outPath.c_str());

  // Every call must succeed and make no GL object once warm.
  int problems = 0;
  for (const json& v : result["variants"]) {
    // The objects are an average, but one object in 40 frames is 0.025 and still differs from 0,
    // so a single one is noticed.
    const bool bad = v["failures"].get<int>() > 0 || v["gl_objects_per_frame"].get<double>() != 0.0;
    if (bad) std::fprintf(stderr, "bench: %s\n", v.dump().c_str());
    problems += bad ? 1 : 0;
  }
  for (const json& p : result["photos"]) {
    if (p["failures"].get<int>() > 0) std::fprintf(stderr, "bench: %s\n", p.dump().c_str());
    problems += p["failures"].get<int>() > 0 ? 1 : 0;
  }
  if (smoke) {
    std::ifstream in(outPath);
    const json back = json::parse(in, nullptr, false);
    // For the two smoke sizes this is 2 * 19 = 38 variants.
    const size_t expected = sizes.size() * kVariantsPerSize;
    if (back.is_discarded() || back["variants"].size() != expected ||
        back["photos"].size() != megapixels.size()) {
      std::fprintf(stderr, "bench: the JSON written does not hold every variant\n");
      ++problems;
    }
    fs::remove_all(tempDir);
  }
  if (problems > 0)
    std::fprintf(stderr, "bench: %d variants failed or made GL objects per frame\n", problems);
  // The exit status lets a test suite fail on any problem counted above; slow times do not affect
  // it.
  return problems > 0 ? 1 : 0;
}
