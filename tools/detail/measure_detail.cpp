// velmora_detail: how much fine detail (fine_detail.h) a picture kept against the one it was made
// from, in the regions of its faces (measured_regions.h) and in its background.
//
//   velmora_detail BEFORE AFTER [--faces FILE...] [--region X0,Y0,X1,Y1]... [--json OUT]
//
// A face file holds "x y" lines in pixels of the upright picture: 95 points per face (any number of
// faces, one after another), or one face of 68 or 468/478 points. Prints one line per face and the
// mean over the faces of each region's share kept; a --region, its detail kept and how far its
// content moved; exit 1 on a file that cannot be read.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fine_detail.h"
#include "image_input.h"
#include "measured_regions.h"
#include "velmora/landmarks.h"
#include "vips_session.h"

namespace {

using finedetail::RegionKind;

// Owns the pixels; picture() only lends a pointer into the vector, so the Picture it returns must
// not outlive this object.
struct Rgba {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  finedetail::Picture picture() const { return {pixels.data(), width, height}; }
};

// Read as the velmora command reads pictures (upright, through the embedded colour profile to
// sRGB, 8-bit RGBA), so that a picture the command left alone measures as unchanged.
Rgba readPicture(const std::string& path) {
  const velmora::tool::RgbaImage image = velmora::tool::readImage(path);
  return {image.width(), image.height(), std::vector<uint8_t>(image.data(), image.data() + image.byteSize())};
}

// Turns one file into faces of 95 landmarks. The number of points alone decides the layout, so the
// file needs no header: 68 points and 468 or 478 points are converted to one face, and a multiple
// of 95 is cut into faces in file order, 190 points giving two.
std::vector<velmora::Landmarks> readFaces(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<float> xy;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    float x = 0, y = 0;
    // Lines that do not start with two numbers are skipped, which lets blank lines and headings
    // through; further columns on a line are ignored.
    if (fields >> x >> y) {
      xy.push_back(x);
      xy.push_back(y);
    }
  }
  const size_t points = xy.size() / 2;
  std::vector<velmora::Landmarks> faces;
  velmora::Landmarks face{};
  if (points == 68) {
    // The length passed counts floats, not points: 136 for a face of 68.
    if (velmora::landmarksFrom68(xy.data(), xy.size(), face) != velmora::Status::kOk) {
      throw std::runtime_error(path + ": the 68 points do not convert");
    }
    faces.push_back(face);
  } else if (points == 468 || points == 478) {
    if (velmora::landmarksFromMesh(xy.data(), xy.size(), face) != velmora::Status::kOk) {
      throw std::runtime_error(path + ": the mesh points do not convert");
    }
    // The zero test in the next branch matters because 0 is also a multiple of 95; without it an
    // empty file would pass as no faces instead of ending in the error below.
    faces.push_back(face);
  } else if (points > 0 && points % velmora::kLandmarkCount == 0) {
    for (size_t f = 0; f < points / velmora::kLandmarkCount; ++f) {
      // Each face is a run of kLandmarkFloats values, and the same buffer is overwritten for every
      // face, since push_back stores a copy.
      std::copy_n(&xy[f * velmora::kLandmarkFloats], velmora::kLandmarkFloats, face.begin());
      faces.push_back(face);
    }
  } else {
    throw std::runtime_error(path + " holds " + std::to_string(points) +
                             " points: not 68, 468, 478 or a multiple of 95");
  }
  return faces;
}

// A region's share kept: pixel counts and energies before and after.
struct Share {
  // Stays 0 for a --region rectangle, whose share is worked out from the two energies alone.
  size_t pixels = 0;
  double before = 0.0;
  double after = 0.0;
  double kept() const { return finedetail::kept(before, after); }
};

// The list holds indices y * width + x that are applied to both pictures, so it is valid only when
// they have the same size; main checks that before the first call.
Share measure(const Rgba& before, const Rgba& after, const std::vector<int>& pixels) {
  return {pixels.size(), finedetail::fineDetail(before.picture(), pixels),
          finedetail::fineDetail(after.picture(), pixels)};
}

// Share of the pixels of which some channel moved by more than `levels`.
double changedShare(const Rgba& before, const Rgba& after, const std::vector<int>& pixels, int levels) {
  // Avoids 0 / 0 when no pixel qualifies, for example when the faces leave no background.
  if (pixels.empty()) return 0.0;
  size_t changed = 0;
  for (int i : pixels) {
    const uint8_t* a = &before.pixels[static_cast<size_t>(i) * 4];
    const uint8_t* b = &after.pixels[static_cast<size_t>(i) * 4];
    bool moved = false;
    // Alpha is left out. The test is strict: with levels = 2 a channel going from 100 to 102 does
    // not count and one going to 103 does, while levels = 0 counts any difference.
    for (int c = 0; c < 3; ++c) moved = moved || std::abs(a[c] - b[c]) > levels;
    changed += moved;
  }
  return static_cast<double>(changed) / static_cast<double>(pixels.size());
}

// Used for the background's first changed figure; the second one passes 0 instead, so the gap
// between the two is the share of pixels that moved by one or two levels at most.
constexpr int kChangedLevels = 2;

// How far the content of a region moved: the whole-pixel offset, within kShiftSearch, at which
// the after picture's region best matches the before picture (least squared luma difference),
// refined to a tenth of a pixel by a parabola through the neighbours.
constexpr int kShiftSearch = 8;

// Same luma weights and edge handling as the high-pass in fine_detail.h. Holding the coordinates
// inside the picture lets the shift search look past the border, where the edge pixel repeats.
double lumaAt(const Rgba& p, int x, int y) {
  x = std::clamp(x, 0, p.width - 1);
  y = std::clamp(y, 0, p.height - 1);
  const uint8_t* c = &p.pixels[(static_cast<size_t>(y) * p.width + x) * 4];
  return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
}

// Compares before at (x, y) with after at (x + dx, y + dy), so a positive dx means the content
// moved right and a positive dy that it moved down. The sum is not divided by the area; that is
// fine because every offset sums over the same pixels of r, which is half-open.
double mismatch(const Rgba& before, const Rgba& after, const std::array<int, 4>& r, int dx, int dy) {
  double sum = 0.0;
  for (int y = r[1]; y < r[3]; ++y) {
    for (int x = r[0]; x < r[2]; ++x) {
      const double d = lumaAt(after, x + dx, y + dy) - lumaAt(before, x, y);
      sum += d * d;
    }
  }
  return sum;
}

std::array<double, 2> regionShift(const Rgba& before, const Rgba& after, const std::array<int, 4>& r) {
  int bx = 0, by = 0;
  // Starting from no shift, together with the strict comparison below, makes zero win a tie, so a
  // flat region that matches equally well everywhere is reported as not moved.
  double best = mismatch(before, after, r, 0, 0);
  // Tries all 17 x 17 offsets over the whole rectangle, so the time grows with 289 times its area.
  for (int dy = -kShiftSearch; dy <= kShiftSearch; ++dy) {
    for (int dx = -kShiftSearch; dx <= kShiftSearch; ++dx) {
      const double m = mismatch(before, after, r, dx, dy);
      if (m < best) {
        best = m;
        bx = dx;
        by = dy;
      }
    }
  }
  // Vertex of the parabola through the mismatch at -1, 0 and +1, as an offset from the best whole
  // pixel. With minus = 30, best = 10 and plus = 20 the curvature is 30 and the result 0.5 * 10 /
  // 30 = 0.17, leaning to the side that matches better. A curvature of zero or less has no minimum
  // to find, so the whole-pixel offset stands.
  const auto refine = [&](double minus, double plus) {
    const double curvature = minus - 2.0 * best + plus;
    return curvature > 0.0 ? 0.5 * (minus - plus) / curvature : 0.0;
  };
  // The axes are refined separately, each with the other held at its best whole-pixel value.
  return {bx + refine(mismatch(before, after, r, bx - 1, by), mismatch(before, after, r, bx + 1, by)),
          by + refine(mismatch(before, after, r, bx, by - 1), mismatch(before, after, r, bx, by + 1))};
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app(
      "Fine detail kept by AFTER against BEFORE in the regions of the faces (the energy of the "
      "5 x 5 luma high-pass, after over before)");
  std::string beforePath, afterPath, jsonPath;
  std::vector<std::string> faceFiles;
  app.add_option("before", beforePath, "the original picture")->required();
  app.add_option("after", afterPath, "the processed picture, same size")->required();
  app.add_option("--faces", faceFiles,
                 "landmark files: 95 points per face (any number of faces), or one face of 68 or 468/478 "
                 "points; x y in pixels of the upright picture");
  std::vector<std::string> regionTexts;
  app.add_option("--region", regionTexts,
                 "also a rectangle X0,Y0,X1,Y1 in pixels: its fine detail kept and how far its content "
                 "moved");
  app.add_option("--json", jsonPath, "also write the figures as JSON to this file");
  // Returns from main by itself on --help or bad arguments, before any picture is opened.
  CLI11_PARSE(app, argc, argv);
  try {
    const velmora::tool::VipsSession vips(argv[0], false);
    const Rgba before = readPicture(beforePath);
    const Rgba after = readPicture(afterPath);
    // Everything below uses one set of pixel indices for both pictures, so a difference in size
    // has to stop the run here.
    if (before.width != after.width || before.height != after.height) {
      throw std::runtime_error("the pictures differ in size: " + std::to_string(before.width) + "x" +
                               std::to_string(before.height) + " and " + std::to_string(after.width) + "x" +
                               std::to_string(after.height));
    }
    std::vector<velmora::Landmarks> faces;
    for (const std::string& file : faceFiles) {
      for (const velmora::Landmarks& face : readFaces(file)) faces.push_back(face);
    }

    nlohmann::json report;
    report["before"] = beforePath;
    report["after"] = afterPath;
    // Sums and counts per kind of region, indexed like kRegionKinds. The counts are separate
    // because a face can contribute to some kinds and not to others.
    double sums[finedetail::kRegionKinds.size()] = {};
    int counted[finedetail::kRegionKinds.size()] = {};
    for (size_t f = 0; f < faces.size(); ++f) {
      const double eyes = finedetail::eyeDistance(faces[f]);
      nlohmann::json face;
      face["eyeDistance"] = eyes;
      std::printf("face %zu, eye distance %.0f px:", f + 1, eyes);
      for (size_t k = 0; k < finedetail::kRegionKinds.size(); ++k) {
        const RegionKind kind = finedetail::kRegionKinds[k];
        const Share share =
            measure(before, after, finedetail::regionPixels(faces[f], kind, before.width, before.height));
        std::printf("  %s %5.1f %%", finedetail::regionName(kind), 100.0 * share.kept());
        face[finedetail::regionName(kind)] = {{"pixels", share.pixels}, {"kept", share.kept()}};
        // A region without pixels or without detail before reports kept as 1, which would pull the
        // mean towards 100 %. It is still printed for its face but left out here: shares of 0.6
        // and 0.8 beside one such region average 0.7, not 0.8.
        if (share.pixels > 0 && share.before > 0.0) {
          sums[k] += share.kept();
          ++counted[k];
        }
      }
      std::printf("\n");
      // push_back turns the missing entry into an array, so the JSON has no "faces" key when no
      // face was given; "regions" below behaves the same way.
      report["faces"].push_back(face);
    }
    std::printf("mean over %zu faces:", faces.size());
    for (size_t k = 0; k < finedetail::kRegionKinds.size(); ++k) {
      // 1 when no face had a measurable region of this kind, matching what kept() gives for a
      // region without detail.
      const double mean = counted[k] > 0 ? sums[k] / counted[k] : 1.0;
      std::printf("  %s %5.1f %%", finedetail::regionName(finedetail::kRegionKinds[k]), 100.0 * mean);
      report["mean"][finedetail::regionName(finedetail::kRegionKinds[k])] = mean;
    }
    std::printf("\n");
    // With no faces nothing is excluded, and the background is the whole picture.
    const std::vector<int> background = finedetail::backgroundPixels(faces, before.width, before.height);
    const Share share = measure(before, after, background);
    const double changed = changedShare(before, after, background, kChangedLevels);
    const double touched = changedShare(before, after, background, 0);
    std::printf(
        "background (%zu px farther than a face size from every face): kept %5.1f %%, changed by "
        "more than %d levels %.2f %%, changed at all %.2f %%\n",
        share.pixels, 100.0 * share.kept(), kChangedLevels, 100.0 * changed, 100.0 * touched);
    report["background"] = {{"pixels", share.pixels},
                            {"kept", share.kept()},
                            {"changedShare", changed},
                            {"touchedShare", touched}};
    std::vector<int> everyPixel(static_cast<size_t>(before.width) * before.height);
    std::iota(everyPixel.begin(), everyPixel.end(), 0);
    const double touchedAnywhere = changedShare(before, after, everyPixel, 0);
    std::printf("whole picture: changed at all %.2f %%\n", 100.0 * touchedAnywhere);
    report["picture"] = {{"touchedShare", touchedAnywhere}};
    for (const std::string& text : regionTexts) {
      std::array<int, 4> r{};
      // The order of the corners is checked on the numbers as typed, before they are cut to the
      // picture.
      if (std::sscanf(text.c_str(), "%d,%d,%d,%d", &r[0], &r[1], &r[2], &r[3]) != 4 || r[2] <= r[0] ||
          r[3] <= r[1]) {
        throw std::runtime_error("--region " + text + " is not X0,Y0,X1,Y1");
      }
      // -10,20,50,60 becomes 0,20,50,60. fineDetail cuts its rectangle itself, but mismatch walks
      // r as given and would count repeated edge pixels; the printed and saved rectangle is the
      // cut one too.
      r = {std::max(r[0], 0), std::max(r[1], 0), std::min(r[2], before.width), std::min(r[3], before.height)};
      const Share kept = {0, finedetail::fineDetail(before.picture(), r[0], r[1], r[2], r[3]),
                          finedetail::fineDetail(after.picture(), r[0], r[1], r[2], r[3])};
      const std::array<double, 2> shift = regionShift(before, after, r);
      std::printf("region %d,%d,%d,%d: kept %5.1f %%, moved by %.1f, %.1f px\n", r[0], r[1], r[2], r[3],
                  100.0 * kept.kept(), shift[0], shift[1]);
      report["regions"].push_back({{"region", r}, {"kept", kept.kept()}, {"moved", shift}});
    }
    if (!jsonPath.empty()) {
      std::ofstream out(jsonPath);
      out << report.dump(2) << "\n";
      // A stream that did not open stays failed through the write, so this one test also covers a
      // path that cannot be opened.
      if (!out) throw std::runtime_error("cannot write " + jsonPath);
    }
  } catch (const std::exception& e) {
    // Lines already printed stay on stdout when a later step throws, for example on a malformed
    // --region; the JSON is written last, so such an error leaves no report.
    std::fprintf(stderr, "velmora_detail: %s\n", e.what());
    return 1;
  }
  return 0;
}
