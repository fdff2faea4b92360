// Writes the seed corpus of the fuzz targets from the bundled assets: make_seeds <corpus folder>.
// The folder's subfolders (point_files, triangle_map, mesh_warps, landmark_adapters, tile_plan,
// command_line, landmark_text) must exist.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "mesh/face_mesh.h"

namespace {

using namespace velmora;
using velmorafuzz::InputWriter;

// Each builder below lays out one target's seeds, from asset text or from numbers made in code,
// byte for byte in the order that target reads its input. All of them hand the result to write,
// which puts it under this shared folder, so main sets the folder before it calls the first
// builder. The builders do not depend on one another. A field added, dropped or moved in a
// target's reading needs the same change here, or every later value of its seeds is read as
// something else.
std::string folder;

// A file that cannot be opened gives no lines rather than an error. Only the newline is taken off,
// so a carriage return would stay at the end of its line.
std::vector<std::string> lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Lines that do not begin with two numbers are skipped whole, so the result has an even length,
// with x at even and y at odd indexes; meshWarp scales by that parity.
std::vector<float> pairs(const std::string& path) {
  std::vector<float> out;
  for (const std::string& line : lines(path)) {
    float x = 0, y = 0;
    if (std::sscanf(line.c_str(), "%f %f", &x, &y) == 2) {
      out.push_back(x);
      out.push_back(y);
    }
  }
  return out;
}

void write(const std::string& name, const std::string& bytes) {
  // Binary mode keeps NUL bytes and "\r\n" as they were built. The temporary stream closes at the
  // end of the statement.
  std::ofstream(folder + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
}
void write(const std::string& name, const std::vector<uint8_t>& bytes) {
  write(name, std::string(bytes.begin(), bytes.end()));
}

// The ending follows every line, the last one included.
std::string joined(const std::vector<std::string>& text, const char* end = "\n") {
  std::string out;
  for (const std::string& line : text) out += line + end;
  return out;
}

void pointFiles(const std::string& assets) {
  // The edits below index into these lines, up to edited[40], so the model must have at least 41.
  const std::vector<std::string> model = lines(assets + "/overstate/model.txt");
  write("point_files/model.txt", joined(model));
  write("point_files/face_long.txt", joined(lines(assets + "/overstate/face_long.txt")));
  write("point_files/face_wide_eyes.txt", joined(lines(assets + "/overstate/face_wide_eyes.txt")));
  write("point_files/short.txt", joined({model.begin(), model.begin() + 10}));
  write("point_files/crlf.txt", joined(model, "\r\n"));
  std::vector<std::string> edited = model;
  edited.insert(edited.begin() + 20, "");
  write("point_files/blank_line.txt", joined(edited));
  edited = model;
  for (std::string& line : edited) line += " # a comment";
  write("point_files/trailing_text.txt", joined(edited));
  edited = model;
  edited[40] = "nan 3";
  write("point_files/nan_line.txt", joined(edited));
  edited = model;
  // The spaces alone push the line past the 4096 bytes that engine.h allows, while the numbers at
  // its start stay well formed.
  edited[5] += std::string(4097, ' ');
  write("point_files/long_line.txt", joined(edited));
  edited = model;
  // One number where two are due, a word in place of the first, and a pair with no blank between,
  // which a "%f %f" scan would take as 3 and -4.
  edited[7] = "12.5";
  edited[8] = "abc 5";
  edited[9] = "3-4";
  write("point_files/odd_fields.txt", joined(edited));
  edited = model;
  for (int i = 0; i < 20; ++i) edited.push_back("1 2");
  // The closing "9 9" has no newline, so the file ends in the middle of a line.
  write("point_files/extra_lines.txt", joined(edited) + "9 9");
}

std::vector<float> completed(const std::vector<float>& landmarks) {
  std::vector<float> points(mesh::kMeshPointFloats, 0.0f);
  // The copy stops at the shorter of the two: a short asset leaves zeros, a long one cannot write
  // past the buffer. Completion needs the landmarks in place first.
  for (size_t i = 0; i < landmarks.size() && i < points.size(); ++i) points[i] = landmarks[i];
  mesh::completeMeshPoints(points.data(), mesh::MeshCompletion::Reference);
  return points;
}

// Each row holds three point indexes, and point p lies at floats 2p and 2p + 1. That gives six
// floats a triangle, in the order xa, ya, xb, yb, xc, yc.
void triangles(InputWriter& out, const std::vector<float>& points, float scale) {
  for (const auto& row : mesh::kFaceTriangles) {
    for (int v = 0; v < 3; ++v) {
      out.rawFloat(points[2 * row[v]] * scale);
      out.rawFloat(points[2 * row[v] + 1] * scale);
    }
  }
}

void triangleMaps(const std::string& assets) {
  const std::vector<float> model = completed(pairs(assets + "/overstate/model.txt"));
  InputWriter full;
  full.byte(1);
  // Bit 0 of the first byte already picks the model frame, but the target still reads both size
  // bytes, so they must be there for the floats to line up.
  full.byte(0);
  full.byte(0);
  triangles(full, model, 1.0f);
  write("triangle_map/model_frame.bin", full.bytes);
  InputWriter small;
  small.byte(0);
  // Rows come before columns: 640 / 16 = 40 and 480 / 16 = 30, the model's frame at the scale of
  // the triangles.
  small.byte(40);
  small.byte(30);
  triangles(small, model, 1.0f / 16.0f);
  write("triangle_map/small_frame.bin", small.bytes);
  // Vertical edges, shared x, a sliver and one past the frame.
  InputWriter edges;
  edges.byte(0);
  edges.byte(60);
  edges.byte(60);
  // Six floats a triangle: the second has x = 3 at all three corners and so no area, and the third
  // covers only about 0.0025 of a pixel.
  for (float v : {10.2f, 5.0f, 20.7f, 5.0f, 10.2f, 15.0f, 3.0f,  1.0f,  3.0f,   40.0f, 3.0f,  9.0f,
                  0.0f,  0.0f, 59.9f, 0.1f, 30.0f, 0.05f, -5.0f, -5.0f, 200.0f, 30.0f, 30.0f, 200.0f}) {
    edges.rawFloat(v);
  }
  write("triangle_map/edges.bin", edges.bytes);
}

void meshWarp(const std::string& name, const std::vector<float>& landmarks, int width, int height,
              uint8_t flags, std::vector<float> levels, float scaleX, float scaleY) {
  InputWriter out;
  // The target adds 1 to each side so that none is 0; 480 is stored as 479.
  out.u16(static_cast<uint16_t>(width - 1));
  out.u16(static_cast<uint16_t>(height - 1));
  out.byte(flags);
  // The target reads a fixed number of levels before the landmarks, so a short list is filled up
  // with zeros; zero_levels.bin relies on this.
  levels.resize(velmorafuzz::kWarpLevels, 0.0f);
  for (float level : levels) out.rawFloat(level);
  for (size_t i = 0; i < landmarks.size(); ++i) out.rawFloat(landmarks[i] * (i % 2 == 0 ? scaleX : scaleY));
  write("mesh_warps/" + name, out.bytes);
}

void meshWarps(const std::string& assets) {
  const std::vector<float> model = pairs(assets + "/overstate/model.txt");
  const std::vector<float> face = pairs(assets + "/overstate/face_wide_eyes.txt");
  meshWarp("model_all_levels.bin", model, 480, 640, 0, {1, 1, 1, 1, 1, 1, 1, 0.5f}, 1, 1);
  meshWarp("face_mirrored_negative.bin", face, 480, 640, 3, {-1, -0.5f, -1, -1, -1, -1, -1, -0.3f}, 1, 1);
  // The scales carry the 480 x 640 landmarks to the larger frame: 480 * 1.5 = 720 and 640 * 2 =
  // 1280.
  meshWarp("hd_frame.bin", model, 720, 1280, 1, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.2f}, 1.5f, 2.0f);
  // Flag 4 picks the region reshaper that has no model or face loaded.
  meshWarp("no_shape_model.bin", face, 480, 640, 4, {0.8f, 0.8f, 2, 0.7f, 0.6f, 0.5f, 4, 1}, 1, 1);
  meshWarp("zero_levels.bin", model, 480, 640, 0, {}, 1, 1);
}

void adapter(const std::string& name, uint8_t layout, const std::vector<float>& xy, int count = -1) {
  InputWriter out;
  out.byte(layout);
  // Only layout 3 has its count read from the input; for 0 to 2 the target knows it, and a count
  // written there would be taken for coordinates.
  if (count >= 0) out.u16(static_cast<uint16_t>(count));
  for (float v : xy) out.rawFloat(v);
  write("landmark_adapters/" + name, out.bytes);
}

void landmarkAdapters(const std::string& assets) {
  const std::vector<float> portrait = pairs(assets + "/portrait.ibug68.txt");
  adapter("portrait68.bin", 0, portrait);
  // A mesh-like cloud: 478 points on rings around the middle of a 512 x 512 picture.
  std::vector<float> cloud;
  for (int i = 0; i < 478; ++i) {
    const float angle = 0.37f * static_cast<float>(i);
    // The radius runs from 40 to 40 + 8 * 12 = 136, so the points stay between 120 and 392, inside
    // the picture.
    const float radius = 40.0f + static_cast<float>(i % 9) * 12.0f;
    cloud.push_back(256.0f + radius * 0.8f * std::cos(angle));
    cloud.push_back(256.0f + radius * std::sin(angle));
  }
  adapter("mesh478.bin", 2, cloud);
  cloud.resize(468 * 2);
  adapter("mesh468.bin", 1, cloud);
  adapter("short.bin", 3, {1, 2, 3, 4, 5, 6}, 6);
}

// A photo, a face region in its middle third moved by `moves`, a budget and one GL limit.
void tilePlan(const std::string& name, uint32_t width, uint32_t height, uint8_t flags, float ratio,
              uint32_t moves, uint64_t budget, uint32_t limit) {
  InputWriter out;
  // The target's side() gives 1 + v % INT_MAX, so a side of INT_MAX survives only when stored less
  // 1.
  out.u32(width - 1);
  out.u32(height - 1);
  // Bit 2 makes the target read a region and its moves, as written below, instead of triangle
  // vertices.
  out.byte(static_cast<uint8_t>(flags | 4));
  out.rawFloat(ratio);
  // A width of 4000 gives 1333 and 2 * 1333 = 2666 as the region's x values.
  for (uint32_t v : {width / 3, height / 3, 2 * (width / 3), 2 * (height / 3), moves, moves}) out.u32(v);
  out.u64(budget);
  for (int i = 0; i < 4; ++i) out.u32(limit);
  out.u32(512 * 512 * 4);
  write("tile_plan/" + name, out.bytes);
}

void tilePlans() {
  constexpr uint64_t kDefaultBudget = uint64_t{160} << 20;
  constexpr uint32_t kIntMax = 2147483647u;
  tilePlan("12mp_flag3.bin", 4000, 3000, 3, 0.25f, 40, kDefaultBudget, 16384);
  tilePlan("256mp_flag1.bin", 16384, 16384, 1, 0.25f, 0, kDefaultBudget, 16384);
  tilePlan("small_budget_small_gl.bin", 8164, 6124, 3, 1.0f, 300, 1 << 20, 64);
  tilePlan("int_max_wide.bin", kIntMax, 7, 3, 0.45f, 5, kDefaultBudget, 16384);
  tilePlan("int_max_square.bin", kIntMax, kIntMax, 2, 0.45f, kIntMax / 2, ~uint64_t{0}, kIntMax);
}

// Arguments as the command's README gives them, apart by NUL bytes.
void commandLine(const std::string& name, const std::vector<std::string>& args) {
  std::string bytes;
  // The NUL goes between arguments, not after the last. It is built by length because a "\0"
  // literal would convert to an empty string.
  for (size_t i = 0; i < args.size(); ++i) bytes += (i > 0 ? std::string(1, '\0') : "") + args[i];
  write("command_line/" + name, bytes);
}

void commandLines() {
  commandLine("photo.bin", {"photo", "in.jpg", "out.jpg"});
  commandLine("photo_levels.bin",
              {"photo", "in.jpg", "out.jpg", "--landmarks", "face.txt", "--layout",  "68",   "--flag",
               "3",     "--soft", "0.5",     "--white",     "0.3",      "--ratio",   "0.25", "--face",
               "-0.4",  "--eye",  "1",       "--skin",      "adaptive", "--quality", "80"});
  commandLine("photo_batch.bin", {"photo", "a.jpg", "b.png", "--out", "dir", "--jobs", "4", "--overwrite"});
  commandLine("frames.bin", {"frames", "portrait.png", "--synthetic", "200", "--size", "720x1280",
                             "--landmarks", "face.txt", "--out", "frames", "--slim", "0.5", "--bulge", "0.3",
                             "--smoothing", "0.6", "--write-every", "10"});
  commandLine("landmarks.bin", {"landmarks", "--from", "face68.txt", "--layout", "95", "--out", "f.txt"});
  commandLine("points.bin", {"points", "in.png", "out.png", "--landmarks", "f.txt", "--width", "800"});
  commandLine("demo.bin", {"demo", "--out", "out", "--portrait", "p.png", "--landmarks", "p.txt"});
  commandLine("convert.bin", {"convert", "in.heic", "--in-place", "--quality", "100"});
  commandLine("help.bin", {"frames", "--help"});
}

void landmarkTexts(const std::string& assets) {
  const std::vector<std::string> portrait = lines(assets + "/portrait.ibug68.txt");
  // The first byte modulo 3 picks the layout (0 by line count, 1 for 68, 2 for 95), and the target
  // takes only what follows as the file.
  write("landmark_text/portrait68_by_count.txt", std::string(1, '\0') + joined(portrait));
  write("landmark_text/portrait68_layout68.txt", std::string(1, '\1') + joined(portrait, "\r\n"));
  std::vector<std::string> edited = lines(assets + "/overstate/model.txt");
  edited.insert(edited.begin() + 3, "");
  // The blank line is already in, so this replaces what was index 9 in the model. Tabs, a comma, a
  // plus sign and an exponent surround the values 12.5 and 70.
  edited[10] = "\t12.5,\t+7e1 ";
  write("landmark_text/model95_layout95.txt", std::string(1, '\2') + joined(edited));
  write("landmark_text/short.txt", std::string(1, '\0') + joined({portrait.begin(), portrait.begin() + 5}));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds <corpus folder>\n");
    return 2;
  }
  folder = argv[1];
  const std::string assets = VELMORA_ASSETS_DIR;
  pointFiles(assets);
  triangleMaps(assets);
  meshWarps(assets);
  landmarkAdapters(assets);
  tilePlans();
  commandLines();
  landmarkTexts(assets);
  return 0;
}
