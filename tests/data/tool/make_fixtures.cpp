// Writes the awkward input pictures of the velmora tool's tests, each 64 x 48 (or 48 x 64 where
// it is stored sideways), cut around the face of the bundled portrait:
//
//   cmake --build build --target make_tool_fixtures
//   build/tests/make_tool_fixtures assets/portrait.png tests/data/tool
//
// The files are committed; run this only to change them (the tests read the files, not this).

#include <lcms2.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>
#include <vips/vips8>

using vips::VImage;

namespace {

// The face of the portrait, a 4:3 box that the fixtures shrink by three to 64 x 48.
constexpr int kCropLeft = 128;
constexpr int kCropTop = 40;
constexpr int kCropWidth = 192;
constexpr int kCropHeight = 144;
constexpr int kShrink = 3;

constexpr int kJpegQuality = 90;
// Grid points per channel of the CMYK profile's tables: coarse, so that the profile stays small.
constexpr int kCmykGrid = 7;
constexpr char kExifDate[] = "2021:06:07 08:09:10";

std::string g_outDir;

std::string outPath(const std::string& name) { return g_outDir + "/" + name; }

void writeBytes(const std::string& name, const void* data, size_t size) {
  std::ofstream out(outPath(name), std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) throw std::runtime_error("cannot write " + outPath(name));
}

std::vector<char> readBytes(const std::string& name) {
  std::ifstream in(outPath(name), std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A copy without any of the loader's metadata, so that each fixture carries only what it is for.
VImage bare(const VImage& image) {
  VImage out = image.copy();
  for (const char* name :
       {"icc-profile-data", "exif-data", "xmp-data", "iptc-data", "orientation", "png-comment-0-Comment"}) {
    out.remove(name);
  }
  return out;
}

void saveJpeg(const VImage& image, const std::string& name) {
  image.jpegsave(outPath(name).c_str(), VImage::option()->set("Q", kJpegQuality));
}

// ---- A small CMYK profile of our own: C, M, Y take away R, G, B and K darkens all three. ----

struct SrgbLab {
  cmsHTRANSFORM toLab;
  cmsHTRANSFORM fromLab;
};

double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

cmsInt32Number cmykToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  const auto* t = static_cast<const SrgbLab*>(cargo);
  const double k = in[3] / 65535.0;
  double rgb[3];
  for (int i = 0; i < 3; ++i) rgb[i] = (1 - in[i] / 65535.0) * (1 - k);
  cmsCIELab lab;
  cmsDoTransform(t->toLab, rgb, &lab, 1);
  cmsFloat2LabEncoded(out, &lab);
  return TRUE;
}

// Ink without black: smooth in every channel, so that the coarse tables stay exact.
cmsInt32Number labToCmyk(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  const auto* t = static_cast<const SrgbLab*>(cargo);
  cmsCIELab lab;
  cmsLabEncoded2Float(&lab, in);
  double rgb[3];
  cmsDoTransform(t->fromLab, &lab, rgb, 1);
  for (int i = 0; i < 3; ++i)
    out[i] = static_cast<cmsUInt16Number>(std::lround((1 - clamp01(rgb[i])) * 65535));
  out[3] = 0;
  return TRUE;
}

cmsPipeline* sampledPipeline(int in, int out, cmsSAMPLER16 sampler, SrgbLab* cargo) {
  cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, in, out);
  cmsStage* table = cmsStageAllocCLut16bit(nullptr, kCmykGrid, in, out, nullptr);
  cmsStageSampleCLut16bit(table, sampler, cargo, 0);
  // Identity curves around the table: the form a v4 lookup table is stored in.
  cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, in, nullptr));
  cmsPipelineInsertStage(pipeline, cmsAT_END, table);
  cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, out, nullptr));
  return pipeline;
}

std::vector<char> cmykProfile() {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  SrgbLab t{cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0),
            cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, 0)};
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(profile, 4.3);
  cmsSetDeviceClass(profile, cmsSigOutputClass);
  cmsSetColorSpace(profile, cmsSigCmykData);
  cmsSetPCS(profile, cmsSigLabData);
  cmsPipeline* a2b = sampledPipeline(4, 3, cmykToLab, &t);
  cmsPipeline* b2a = sampledPipeline(3, 4, labToCmyk, &t);
  cmsWriteTag(profile, cmsSigAToB0Tag, a2b);
  cmsWriteTag(profile, cmsSigBToA0Tag, b2a);
  // The same tables for every rendering intent: readers check the one they use.
  for (cmsTagSignature tag : {cmsSigAToB1Tag, cmsSigAToB2Tag}) cmsLinkTag(profile, tag, cmsSigAToB0Tag);
  for (cmsTagSignature tag : {cmsSigBToA1Tag, cmsSigBToA2Tag}) cmsLinkTag(profile, tag, cmsSigBToA0Tag);
  cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  cmsMLU* description = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(description, "en", "US", "Velmora test CMYK");
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<char> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  // The header's creation time (12 bytes at 24) set to zero, so that every run writes the same file.
  constexpr size_t kIccDateOffset = 24;
  constexpr size_t kIccDateLength = 12;
  std::fill_n(bytes.begin() + kIccDateOffset, kIccDateLength, 0);
  cmsMLUfree(description);
  cmsPipelineFree(a2b);
  cmsPipelineFree(b2a);
  cmsCloseProfile(profile);
  cmsDeleteTransform(t.toLab);
  cmsDeleteTransform(t.fromLab);
  cmsCloseProfile(lab);
  cmsCloseProfile(srgb);
  return bytes;
}

// ---- Metadata of the sideways phone photo ----

// An IPTC block as JPEG files carry it: a Photoshop resource 0x0404 with IIM records 2:00 (record
// version) and 2:120 (caption).
std::vector<char> iptcBlock() {
  const std::string caption = "Velmora test portrait";
  std::vector<char> iim = {0x1c, 0x02, 0x00, 0x00, 0x02, 0x00,
                           0x04, 0x1c, 0x02, 0x78, 0x00, static_cast<char>(caption.size())};
  iim.insert(iim.end(), caption.begin(), caption.end());
  if (iim.size() % 2 != 0) iim.push_back(0);
  // The resource: its type, id 0x0404, an empty name padded to two bytes, then its size.
  const std::string header("Photoshop 3.0\0008BIM\004\004\000\000", 22);
  std::vector<char> block(header.begin(), header.end());
  const uint32_t n = static_cast<uint32_t>(iim.size());
  for (int shift : {24, 16, 8, 0}) block.push_back(static_cast<char>((n >> shift) & 0xff));
  block.insert(block.end(), iim.begin(), iim.end());
  return block;
}

const char kXmp[] =
    "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
    "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
    "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/'>"
    "<xmp:CreateDate>2021-06-07T08:09:10</xmp:CreateDate></rdf:Description></rdf:RDF></x:xmpmeta>"
    "<?xpacket end='w'?>";

int freeBlob(void* data, void*) {
  g_free(data);
  return 0;
}

void setBlob(VImage& image, const char* name, const std::vector<char>& bytes) {
  image.set(name, freeBlob, g_memdup2(bytes.data(), bytes.size()), bytes.size());
}

// The stored pixels of a photo shown upright after EXIF orientation `n`: the inverse of what the
// orientation asks a viewer to do.
VImage storedFor(const VImage& upright, int n) {
  switch (n) {
    case 2:
      return upright.fliphor();
    case 3:
      return upright.rot(VIPS_ANGLE_D180);
    case 4:
      return upright.flipver();
    case 5:
      return upright.rot(VIPS_ANGLE_D90).fliphor();  // transpose
    case 6:
      return upright.rot(VIPS_ANGLE_D270);
    case 7:
      return upright.rot(VIPS_ANGLE_D270).fliphor();  // transverse
    case 8:
      return upright.rot(VIPS_ANGLE_D90);
    default:
      return upright;
  }
}

// A PNG chunk: length, type, data, CRC of type and data.
void appendChunk(std::vector<char>& png, const char* type, const std::vector<unsigned char>& data) {
  const uint32_t length = static_cast<uint32_t>(data.size());
  for (int shift : {24, 16, 8, 0}) png.push_back(static_cast<char>((length >> shift) & 0xff));
  std::vector<unsigned char> typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  png.insert(png.end(), typed.begin(), typed.end());
  const uLong crc = crc32(0L, typed.data(), static_cast<uInt>(typed.size()));
  for (int shift : {24, 16, 8, 0}) png.push_back(static_cast<char>((crc >> shift) & 0xff));
}

// A decompression bomb: a few dozen bytes that claim kBombSide x kBombSide pixels.
constexpr uint32_t kBombSide = 30000;

void writeBomb(const std::string& name) {
  std::vector<char> png = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
  std::vector<unsigned char> header;
  for (uint32_t side : {kBombSide, kBombSide}) {
    for (int shift : {24, 16, 8, 0}) header.push_back(static_cast<unsigned char>((side >> shift) & 0xff));
  }
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
  appendChunk(png, "IHDR", header);
  const std::vector<unsigned char> row(64, 0);
  std::vector<unsigned char> packed(compressBound(row.size()));
  uLongf packedSize = packed.size();
  compress(packed.data(), &packedSize, row.data(), row.size());
  packed.resize(packedSize);
  appendChunk(png, "IDAT", packed);
  appendChunk(png, "IEND", {});
  writeBytes(name, png.data(), png.size());
}

void truncatedCopy(const std::string& from, const std::string& to) {
  std::vector<char> bytes = readBytes(from);
  writeBytes(to, bytes.data(), bytes.size() / 2);
}

void make(const std::string& portraitPath) {
  VImage portrait = VImage::new_from_file(portraitPath.c_str());
  // Pixels in plain sRGB whatever the portrait's own profile.
  VImage srgb = portrait.icc_transform("srgb", VImage::option()->set("embedded", true));
  VImage rgb = bare(srgb.extract_area(kCropLeft, kCropTop, kCropWidth, kCropHeight)
                        .reduce(kShrink, kShrink)
                        .cast(VIPS_FORMAT_UCHAR));
  rgb.pngsave(outPath("rgb.png").c_str());

  VImage grey = bare(rgb.colourspace(VIPS_INTERPRETATION_B_W));
  saveJpeg(grey, "grey.jpg");
  grey.pngsave(outPath("grey.png").c_str());
  VImage grey16 = bare(rgb.colourspace(VIPS_INTERPRETATION_GREY16));
  grey16.pngsave(outPath("grey16.png").c_str());

  // Alpha: opaque in the middle, fading to clear at the corners.
  VImage xy = VImage::xyz(rgb.width(), rgb.height());
  VImage dx = xy[0] - rgb.width() / 2.0;
  VImage dy = xy[1] - rgb.height() / 2.0;
  VImage distance = (dx * dx + dy * dy).pow(0.5);
  VImage alpha = (distance * -9 + 400).cast(VIPS_FORMAT_UCHAR);  // casting clips to 0..255
  VImage greyAlpha =
      grey.bandjoin(alpha).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W));
  greyAlpha.pngsave(outPath("grey-alpha.png").c_str());
  VImage rgba = rgb.bandjoin(alpha);
  rgba.pngsave(outPath("alpha.png").c_str());
  // 16-bit RGBA: colour and alpha each stretched to 0..65535.
  VImage rgba16 = (rgba.cast(VIPS_FORMAT_USHORT) * 257)
                      .cast(VIPS_FORMAT_USHORT)
                      .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
  rgba16.pngsave(outPath("alpha16.png").c_str());
  rgba.pngsave(outPath("palette.png").c_str(),
               VImage::option()->set("palette", true)->set("bitdepth", 8)->set("dither", 0.0));

  // Colour profiles: a wide-gamut RGB profile, a CMYK profile of our own, untagged CMYK.
  rgb.icc_transform("p3").jpegsave(outPath("p3.jpg").c_str(), VImage::option()->set("Q", kJpegQuality));
  const std::vector<char> cmyk = cmykProfile();
  writeBytes("cmyk.icc.tmp", cmyk.data(), cmyk.size());
  rgb.icc_transform(outPath("cmyk.icc.tmp").c_str(), VImage::option()->set("input_profile", "srgb"))
      .jpegsave(outPath("cmyk.jpg").c_str(), VImage::option()->set("Q", kJpegQuality));
  std::remove(outPath("cmyk.icc.tmp").c_str());
  rgb.icc_transform("cmyk", VImage::option()->set("input_profile", "srgb"))
      .jpegsave(outPath("cmyk-untagged.jpg").c_str(),
                VImage::option()->set("Q", kJpegQuality)->set("strip", true));

  // Phone photos stored sideways or mirrored, with the EXIF orientation that puts them upright.
  for (int n = 2; n <= 8; ++n) {
    VImage stored = storedFor(rgb, n).copy();
    stored.set("orientation", n);
    stored.set("exif-ifd0-Make", "Velmora");
    stored.set("exif-ifd0-DateTime", kExifDate);
    stored.set("exif-ifd2-DateTimeOriginal", kExifDate);
    if (n == 6) {
      setBlob(stored, "xmp-data", std::vector<char>(kXmp, kXmp + sizeof kXmp - 1));
      setBlob(stored, "iptc-data", iptcBlock());
    }
    saveJpeg(stored, "exif-" + std::to_string(n) + ".jpg");
  }

  // The other formats a camera or a web page gives.
  rgb.webpsave(outPath("rgb.webp").c_str(), VImage::option()->set("Q", kJpegQuality));
  rgb.heifsave(outPath("rgb.heic").c_str(), VImage::option()->set("Q", kJpegQuality));
  rgb.tiffsave(outPath("rgb.tif").c_str(),
               VImage::option()->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE));
  rgba.gifsave(outPath("alpha.gif").c_str());

  // Broken files: cut short, damaged inside, not a picture at all.
  truncatedCopy("exif-6.jpg", "truncated.jpg");
  truncatedCopy("rgb.png", "truncated.png");
  std::vector<char> png = readBytes("rgb.png");
  const std::string idat = "IDAT";
  auto at = std::search(png.begin(), png.end(), idat.begin(), idat.end());
  for (int i = 0; i < 16; ++i) at[40 + i] = static_cast<char>(at[40 + i] ^ 0x5a);
  writeBytes("corrupt.png", png.data(), png.size());
  writeBomb("huge.png");
  const std::string text = "not a picture\n";
  writeBytes("not-an-image.png", text.data(), text.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_tool_fixtures PORTRAIT.png OUT_DIR\n");
    return 2;
  }
  if (VIPS_INIT(argv[0])) vips_error_exit(nullptr);
  g_outDir = argv[2];
  try {
    make(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_tool_fixtures: %s\n", e.what());
    return 1;
  }
  vips_shutdown();
  return 0;
}
