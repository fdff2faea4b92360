/*
 * Carries EXIF, IPTC and XMP blocks between the forms that JPEG and TIFF files hold, using exiv2.
 * exifOfTiff takes a TIFF's EXIF out as a JPEG-style block, iptcForJpeg wraps bare IPTC records,
 * and addTiffMetadata merges all three blocks into a TIFF whose pixels are already written. Both
 * EXIF paths filter with describesLayout, so that one file's pixel layout never describes
 * another's. startMetadataLibrary has to come before this work and stopMetadataLibrary after it.
 */
#include "metadata_blocks.h"

#include <algorithm>
#include <cstring>
#include <exiv2/exiv2.hpp>
#include <string>

#include "tool_error.h"

namespace velmora::tool {

namespace {

// sizeof counts the NUL, so the signature is 14 bytes both where it is compared and where
// iptcForJpeg writes it.
const char kPhotoshopSignature[] = "Photoshop 3.0";  // followed by its NUL
const std::uint8_t kExifSignature[] = {'E', 'x', 'i', 'f', 0, 0};
// An IPTC record starts with its tag marker.
constexpr std::uint8_t kIptcMarker = 0x1c;

// The size is tested first, so a block shorter than the prefix is never read past its end.
bool startsWith(const std::vector<std::uint8_t>& bytes, const void* prefix, std::size_t length) {
  return bytes.size() >= length && std::memcmp(bytes.data(), prefix, length) == 0;
}

// The bare IPTC records of a block: inside the IPTC resource of Photoshop resources, or as they are.
Exiv2::IptcData iptcRecords(const std::vector<std::uint8_t>& iptc) {
  Exiv2::IptcData records;
  if (iptc.empty()) return records;
  const std::size_t signature = sizeof kPhotoshopSignature;
  // The first byte tells the two forms apart. A block that is neither gives empty records, not an
  // error.
  if (iptc[0] == kIptcMarker) {
    Exiv2::IptcParser::decode(records, iptc.data(), static_cast<std::uint32_t>(iptc.size()));
  } else if (startsWith(iptc, kPhotoshopSignature, signature)) {
    const Exiv2::byte* record = nullptr;
    std::uint32_t header = 0;
    std::uint32_t size = 0;
    // On success `record` points into `iptc` at the start of the resource, `header` is the length
    // of the resource's own header and `size` that of the data after it. The records therefore
    // start at record + header. Any other result leaves `records` empty.
    if (Exiv2::Photoshop::locateIptcIrb(iptc.data() + signature, static_cast<long>(iptc.size() - signature),
                                        &record, &header, &size) == 0) {
      Exiv2::IptcParser::decode(records, record + header, size);
    }
  }
  return records;
}

// Tags of the EXIF block's first directory that describe a picture's layout. In a TIFF file that
// directory is the picture's own, and its layout is the one just written.
bool describesLayout(const Exiv2::Exifdatum& datum) {
  // Offsets and byte counts among these point into the file they were read from, and copied into
  // another they would lead to the wrong bytes. The colour profile, XMP and IPTC tags are listed
  // because those blocks travel separately. The names are compared exactly, so they must be
  // spelled as exiv2 spells them.
  static const char* const kLayoutTags[] = {"ImageWidth",
                                            "ImageLength",
                                            "BitsPerSample",
                                            "Compression",
                                            "PhotometricInterpretation",
                                            "StripOffsets",
                                            "SamplesPerPixel",
                                            "RowsPerStrip",
                                            "StripByteCounts",
                                            "PlanarConfiguration",
                                            "TileWidth",
                                            "TileLength",
                                            "TileOffsets",
                                            "TileByteCounts",
                                            "SampleFormat",
                                            "Predictor",
                                            "ExtraSamples",
                                            "NewSubfileType",
                                            "SubfileType",
                                            "SubIFDs",
                                            "XResolution",
                                            "YResolution",
                                            "ResolutionUnit",
                                            "InterColorProfile",
                                            "XMLPacket",
                                            "IPTCNAA",
                                            "JPEGInterchangeFormat",
                                            "JPEGInterchangeFormatLength",
                                            "FillOrder",
                                            "TransferFunction",
                                            "YCbCrSubSampling",
                                            "YCbCrPositioning",
                                            "YCbCrCoefficients"};
  // "Image" is exiv2's group for the first directory. Tags of the same name in other groups are
  // not matched here; exifFor drops the thumbnail and sub-image groups itself.
  if (datum.groupName() != "Image") return false;
  const std::string name = datum.tagName();
  return std::any_of(std::begin(kLayoutTags), std::end(kLayoutTags),
                     [&](const char* tag) { return name == tag; });
}

Exiv2::ExifData exifFor(const std::vector<std::uint8_t>& exif, int width, int height) {
  Exiv2::ExifData data;
  // The decoder expects the TIFF header first, so the six signature bytes are stepped over when
  // present. A block holding nothing else counts as empty.
  const std::size_t skip =
      startsWith(exif, kExifSignature, sizeof kExifSignature) ? sizeof kExifSignature : 0;
  if (exif.size() <= skip) return data;
  Exiv2::ExifParser::decode(data, exif.data() + skip, static_cast<std::uint32_t>(exif.size() - skip));
  for (auto it = data.begin(); it != data.end();) {
    // A thumbnail would be a second page of the TIFF, and shows the photo as it was stored.
    const std::string group = it->groupName();
    const bool drop = describesLayout(*it) || group == "Thumbnail" || group.rfind("SubImage", 0) == 0;
    // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
    it = drop ? data.erase(it) : std::next(it);
  }
  // A picture that had no EXIF left to carry does not gain a block made of an orientation alone.
  if (data.empty()) return data;
  // The pixels are written upright, so keeping the stored orientation would make viewers turn them
  // a second time. The casts matter too: they choose the TIFF type of the value, SHORT here and
  // LONG for the sizes below.
  data["Exif.Image.Orientation"] = static_cast<std::uint16_t>(1);
  // The size tags are corrected only if the block had a width; the height is then set along with
  // it, even if it was absent.
  if (data.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension")) != data.end()) {
    data["Exif.Photo.PixelXDimension"] = static_cast<std::uint32_t>(width);
    data["Exif.Photo.PixelYDimension"] = static_cast<std::uint32_t>(height);
  }
  return data;
}

}  // namespace

void startMetadataLibrary() {
  // The level is global to the process, so it silences exiv2 on every thread.
  Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
  Exiv2::XmpParser::initialize();
}

void stopMetadataLibrary() { Exiv2::XmpParser::terminate(); }

std::vector<std::uint8_t> iptcForJpeg(const std::vector<std::uint8_t>& iptc) {
  // Only bare records need wrapping. Whatever else the block holds is returned byte for byte,
  // without a check.
  if (iptc.empty() || iptc[0] != kIptcMarker) return iptc;
  const Exiv2::IptcData records = iptcRecords(iptc);
  // Records that decode to nothing give an empty block, not a signature with no resource behind
  // it.
  if (records.empty()) return {};
  // With no existing resources to edit (null, 0), exiv2 makes a new resource block holding just
  // these records.
  const Exiv2::DataBuf resources = Exiv2::Photoshop::setIptcIrb(nullptr, 0, records);
  std::vector<std::uint8_t> block(kPhotoshopSignature, kPhotoshopSignature + sizeof kPhotoshopSignature);
  block.insert(block.end(), resources.pData_, resources.pData_ + resources.size_);
  return block;
}

std::vector<std::uint8_t> exifOfTiff(const std::string& path) {
  try {
    const Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    // A copy, so the erasing below touches neither the image object nor the file, which is never
    // written here.
    Exiv2::ExifData exif = image->exifData();
    for (auto it = exif.begin(); it != exif.end();)
      it = describesLayout(*it) ? exif.erase(it) : std::next(it);
    if (exif.empty()) return {};
    Exiv2::Blob blob;
    // The block gets a TIFF structure of its own that states its byte order, so the order used in
    // the source file does not matter.
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    std::vector<std::uint8_t> block(std::begin(kExifSignature), std::end(kExifSignature));
    block.insert(block.end(), blob.begin(), blob.end());
    return block;
  } catch (const Exiv2::AnyError&) {
    return {};
  }
}

void addTiffMetadata(int fd, const ImageMetadata& metadata, int width, int height) {
  Exiv2::ExifData exif;
  Exiv2::IptcData iptc;
  try {
    exif = exifFor(metadata.exif, width, height);
    iptc = iptcRecords(metadata.iptc);
  } catch (const Exiv2::AnyError&) {
    // A block that cannot be read is not carried over; the picture still is.
    exif.clear();
    // Both are cleared whichever failed, so unreadable IPTC also drops EXIF that was already
    // decoded. XMP is not parsed here and is still written.
    iptc.clear();
  }
  if (exif.empty() && iptc.empty() && metadata.xmp.empty()) return;
  // Opens the file by its descriptor, whatever its name: 7 gives /proc/self/fd/7. The descriptor
  // must stay open until the metadata is written.
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  try {
    const Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    // setExifData replaces the whole set, so the merge starts from the tags the new file already
    // has, its strip offsets among them. exifFor has removed the tags that would overwrite those;
    // any other tag with the same key takes the carried value.
    Exiv2::ExifData merged = image->exifData();
    for (const Exiv2::Exifdatum& datum : exif) merged[datum.key()] = datum.value();
    image->setExifData(merged);
    image->setIptcData(iptc);
    // As it was read, not parsed and written again.
    image->xmpData().setPacket(std::string(metadata.xmp.begin(), metadata.xmp.end()));
    image->writeXmpFromPacket(true);
    // Up to here only the image object has changed; this call rewrites the file.
    image->writeMetadata();
  } catch (const Exiv2::AnyError& e) {
    throw ToolError(ExitCode::kFile, std::string("cannot write the TIFF metadata: ") + e.what());
  }
}

}  // namespace velmora::tool
