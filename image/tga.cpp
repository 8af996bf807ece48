/*
 * Reads a TGA image from an open stream in two stages: the header is fetched and checked, then
 * readTga goes on with the colour map and pixels from where the first stage left the stream. The
 * header stage seeks for itself, so the position on entry does not matter and one stream can be
 * read repeatedly. Pixels come out bottom row first and left to right whatever the descriptor
 * says, in the file's byte order, while colour-map entries are turned to R, G, B. Raw and
 * run-length data go through one function-pointer type, with run-length state carried from row to
 * row.
 */
#include "image/tga.h"

#include <sys/stat.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#include <utility>

namespace {

// Header field offsets; 16-bit fields are little-endian.
constexpr int kOffsetIdLength = 0;
constexpr int kOffsetCmapType = 1;
constexpr int kOffsetImageType = 2;
constexpr int kOffsetCmapFirst = 3;
constexpr int kOffsetCmapLength = 5;
constexpr int kOffsetCmapEntryBits = 7;
constexpr int kOffsetWidth = 12;
constexpr int kOffsetHeight = 14;
constexpr int kOffsetDepth = 16;
constexpr int kOffsetDescriptor = 17;

constexpr unsigned kDescriptorRightToLeft = 0x10;
constexpr unsigned kDescriptorTopToBottom = 0x20;

constexpr unsigned kCmapTypeNone = 0;
constexpr unsigned kCmapTypePresent = 1;
constexpr unsigned kCmapEntryBits = 24;
constexpr std::size_t kCmapEntryBytes = 3;
constexpr std::size_t kCmapLastByte = 2; // B of a stored B, G, R entry becomes R

constexpr unsigned kPacketRunBit = 0x80;
constexpr unsigned kPacketCountMask = 0x7F;

constexpr unsigned kBitsPerByte = 8;

enum class TgaKind { kIndexed, kColour, kGrey };

struct TgaTypeRow {
  unsigned imageType;
  bool runLength;
  TgaKind kind;
};

// A type that is not listed here is refused by checkHeader, so a new type needs a row before
// anything else can handle it.
static const TgaTypeRow kTypeTable[] = {
    {1, false, TgaKind::kIndexed}, {9, true, TgaKind::kIndexed},
    {2, false, TgaKind::kColour},  {10, true, TgaKind::kColour},
    {3, false, TgaKind::kGrey},    {11, true, TgaKind::kGrey},
};

constexpr unsigned kDepthIndexedOrGrey = 8;
constexpr unsigned kDepthBgr = 24;
constexpr unsigned kDepthBgra = 32;

struct TgaHeader {
  unsigned idLength;
  unsigned cmapType;
  unsigned imageType;
  unsigned cmapFirst;
  unsigned cmapLength;
  unsigned cmapEntryBits;
  unsigned width;
  unsigned height;
  unsigned depth;
  unsigned descriptor;
};

}  // namespace

// Low byte first: the bytes 0x34, 0x12 give 0x1234. The result is at most 65535, which the size
// arithmetic in decodeBody relies on.
static unsigned readLittle16(const std::uint8_t* bytes, int offset) {
  return static_cast<unsigned>(bytes[offset]) | (static_cast<unsigned>(bytes[offset + 1]) << 8);
}

static TgaHeader parseHeader(const std::uint8_t* bytes) {
  TgaHeader header;
  header.idLength = bytes[kOffsetIdLength];
  header.cmapType = bytes[kOffsetCmapType];
  header.imageType = bytes[kOffsetImageType];
  header.cmapFirst = readLittle16(bytes, kOffsetCmapFirst);
  header.cmapLength = readLittle16(bytes, kOffsetCmapLength);
  header.cmapEntryBits = bytes[kOffsetCmapEntryBits];
  header.width = readLittle16(bytes, kOffsetWidth);
  header.height = readLittle16(bytes, kOffsetHeight);
  header.depth = bytes[kOffsetDepth];
  header.descriptor = bytes[kOffsetDescriptor];
  return header;
}

// The result is false in every case, so a caller can report and return in one statement. A null
// `reason` drops the text and a null `name` leaves its place empty.
static bool fail(std::string* reason, const char* name, const std::string& what) {
  if (reason != nullptr) *reason = std::string("tga: ") + (name != nullptr ? name : "") + ": " + what;
  return false;
}

// Repeats the element at the start of `target` until `bytes` are filled.
static void fillRun(std::uint8_t* target, std::size_t elementSize, std::size_t bytes) {
  if (elementSize == 1) {
    std::memset(target + 1, target[0], bytes - 1);
    return;
  }
  // The filled part doubles with each copy and never overlaps its source: 30 bytes of a 3-byte
  // element grow 3, 6, 12, 24, 30.
  std::size_t filled = elementSize;
  while (filled < bytes) {
    std::size_t copy = std::min(filled, bytes - filled);
    std::memcpy(target + filled, target, copy);
    filled += copy;
  }
}

// Exchanges pixel k with pixel width - 1 - k for k < width / 2.
static void mirrorRow(std::uint8_t* row, std::size_t width, std::size_t pixelBytes) {
  std::uint8_t* left = row;
  // Needs a width of at least 1; decodeBody returns on an empty block before it gets here. With an
  // odd width the middle pixel stays where it is.
  std::uint8_t* right = row + (width - 1) * pixelBytes;
  for (std::size_t k = 0; k < width / 2; ++k) {
    std::swap_ranges(left, left + pixelBytes, right);
    left += pixelBytes;
    right -= pixelBytes;
  }
}

// Smallest number of file bytes that can hold `pixelCount` pixels.
static std::uint64_t minimumDataBytes(std::uint64_t pixelCount, std::uint64_t pixelBytes,
                                      bool runLength) {
  if (!runLength) return pixelCount * pixelBytes;
  // Rounds up, since a last partly used packet still costs a header and an element. With 128
  // elements per packet, 300 pixels of 3 bytes need 3 packets, so at least 12 bytes.
  std::uint64_t packets = (pixelCount + kRlePacketMaxElements - 1) / kRlePacketMaxElements;
  return packets * (1 + pixelBytes); // header byte and at least one element each
}

static const TgaTypeRow* findTypeRow(unsigned imageType) {
  for (const TgaTypeRow& candidate : kTypeTable) {
    if (candidate.imageType == imageType) return &candidate;
  }
  return nullptr;
}

// The checks that need only the header: type, depth and colour-map fields.
static bool checkHeader(const char* name, const TgaHeader& header, std::string* reason) {
  const TgaTypeRow* row = findTypeRow(header.imageType);
  if (row == nullptr) return fail(reason, name, kTgaReasonImageType + std::to_string(header.imageType));

  bool depthOk = row->kind == TgaKind::kColour
                     ? header.depth == kDepthBgr || header.depth == kDepthBgra
                     : header.depth == kDepthIndexedOrGrey;
  if (!depthOk) {
    return fail(reason, name, kTgaReasonDepth + std::to_string(header.depth) + " for image type " +
                                  std::to_string(header.imageType));
  }
  if (row->kind != TgaKind::kIndexed) {
    if (header.cmapType != kCmapTypeNone) {
      return fail(reason, name, kTgaReasonMapOnPlain + std::to_string(header.cmapType));
    }
    return true;
  }
  if (header.cmapType != kCmapTypePresent) {
    return fail(reason, name, kTgaReasonMapMissing + std::to_string(header.cmapType));
  }
  if (header.cmapLength == 0) return fail(reason, name, kTgaReasonMapEmpty);
  if (header.cmapEntryBits != kCmapEntryBits) {
    return fail(reason, name, kTgaReasonMapEntrySize + std::to_string(header.cmapEntryBits));
  }
  return true;
}

// Needs a header that checkHeader has accepted, because the table row is used without a run-time
// test when asserts are off. readTgaInfo and decodeBody both take their values from here, so the
// two readers agree on size and format.
static TgaInfo describeHeader(const TgaHeader& header) {
  const TgaTypeRow* row = findTypeRow(header.imageType);
  assert(row != nullptr && "checkHeader accepted the header first");
  TgaInfo info;
  info.width = static_cast<int>(header.width);
  info.height = static_cast<int>(header.height);
  info.imageType = static_cast<int>(header.imageType);
  info.depth = static_cast<int>(header.depth);
  info.components = static_cast<int>(header.depth / kBitsPerByte);
  info.runLength = row->runLength;
  switch (row->kind) {
    case TgaKind::kIndexed: info.format = kFormatColorIndex; break;
    case TgaKind::kGrey: info.format = kFormatLuminance; break;
    case TgaKind::kColour: info.format = header.depth == kDepthBgra ? kFormatBgra : kFormatBgr; break;
  }
  return info;
}

// Length check, header and ID field: leaves `file` at the colour map and
// sets `fileBytes` to the file's length. Allocates nothing.
static bool readCheckedHeader(FILE* file, const char* name, TgaHeader& header, long& fileBytes,
                              std::string* reason) {
  // A directory opens like a file but has no bytes to seek in; say so
  // rather than call it short.
  struct stat status;
  // A stream without a file descriptor, such as one from fmemopen, makes fstat fail; that only
  // skips this test.
  if (fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
    return fail(reason, name, kTgaReasonDirectory);
  }
  std::uint8_t tail[kTgaMinFileBytes];
  // The seek fails when the file is shorter than the minimum. The tail's content is not used:
  // reading it puts the stream at the end, where ftell gives the file's length.
  if (std::fseek(file, -kTgaMinFileBytes, SEEK_END) != 0 ||
      std::fread(tail, 1, sizeof tail, file) != sizeof tail) {
    return fail(reason, name, kTgaReasonTooShort);
  }
  fileBytes = std::ftell(file);

  std::uint8_t headerBytes[kTgaHeaderBytes];
  if (std::fseek(file, 0, SEEK_SET) != 0 ||
      std::fread(headerBytes, 1, sizeof headerBytes, file) != sizeof headerBytes) {
    return fail(reason, name, kTgaReasonHeader);
  }
  header = parseHeader(headerBytes);
  // On a regular file a seek past the end can succeed, so an ID length larger than the file is not
  // necessarily caught here.
  if (header.idLength != 0 && std::fseek(file, header.idLength, SEEK_CUR) != 0) {
    return fail(reason, name, kTgaReasonIdField);
  }
  return checkHeader(name, header, reason);
}

// Steps after the header, into `image`; false with `reason` set on failure.
static bool decodeBody(FILE* file, const char* name, const TgaHeader& header, long fileBytes,
                       std::uint64_t maxPixels, TgaImage& image, std::string* reason) {
  const TgaInfo info = describeHeader(header);
  const std::uint64_t width = header.width;
  const std::uint64_t pixelCount = width * header.height;
  // Tested before the map or the pixels are allocated. A count equal to the limit passes, and two
  // 16-bit factors cannot overflow the 64-bit product.
  if (pixelCount > maxPixels) {
    return fail(reason, name, describePixelLimit(info.width, info.height, maxPixels));
  }
  const std::size_t pixelBytes = static_cast<std::size_t>(info.components);
  image.width = info.width;
  image.height = info.height;
  image.components = info.components;
  image.format = info.format;

  if (info.format == kFormatColorIndex) {
    // The map is laid out from entry 0 so that a pixel value indexes it directly. With cmapFirst
    // 16 and cmapLength 240 it has 256 entries: the first 48 bytes stay zero and the stored
    // entries begin at byte 48.
    image.cmapEntries = static_cast<int>(header.cmapFirst + header.cmapLength);
    image.cmap.assign(static_cast<std::size_t>(image.cmapEntries) * kCmapEntryBytes, 0);
    std::uint8_t* stored = image.cmap.data() + header.cmapFirst * kCmapEntryBytes;
    std::size_t entriesRead = std::fread(stored, kCmapEntryBytes, header.cmapLength, file);
    if (entriesRead != header.cmapLength) {
      return fail(reason, name, std::string(kTgaReasonMapShort) + ": " + std::to_string(entriesRead) +
                                    " of " + std::to_string(header.cmapLength) + " entries");
    }
    // Only the map is reordered; colour pixels keep the stored order, which kFormatBgr and
    // kFormatBgra tell the caller.
    for (std::size_t entry = 0; entry < header.cmapLength; ++entry) {
      std::swap(stored[entry * kCmapEntryBytes], stored[entry * kCmapEntryBytes + kCmapLastByte]);
    }
  }
  image.cmapFormat = kFormatRgb;

  const std::uint64_t blockBytes = pixelCount * pixelBytes;
  // A zero width or height is a success with no pixels, though an indexed image has its map by
  // now. The code below can count on at least one row and one pixel.
  if (blockBytes == 0) return true;

  // Sizes come from 16-bit fields, so blockBytes fits in 64 bits; a block
  // that the rest of the file cannot hold would fail on its reads anyway,
  // so it is refused before anything is allocated.
  long dataStart = std::ftell(file);
  // ftell gives -1 when it fails; the size test is then skipped and a short file is found by the
  // row reads instead.
  if (fileBytes >= 0 && dataStart >= 0) {
    std::uint64_t needed = minimumDataBytes(pixelCount, pixelBytes, info.runLength);
    // The data can start beyond the end after a long ID field; that counts as nothing left instead
    // of wrapping to a huge unsigned number.
    std::uint64_t left = dataStart <= fileBytes ? static_cast<std::uint64_t>(fileBytes - dataStart) : 0;
    if (needed > left) {
      return fail(reason, name, std::string(kTgaReasonTooLarge) + ": needs at least " +
                                    std::to_string(needed) + " bytes, " + std::to_string(left) + " left");
    }
  }
  // Beyond max_size, resize would throw std::length_error, which readTga's handler for
  // std::bad_alloc does not catch. The test also keeps the cast to size_t from cutting the value.
  if (blockBytes > image.pixels.max_size()) return fail(reason, name, kTgaReasonNoMemory);
  image.pixels.resize(static_cast<std::size_t>(blockBytes));

  TgaElementReader readElements = info.runLength ? rle_fread : std_fread;
  // Declared outside the row loop because a packet may run on into the next row; a fresh state per
  // row would lose the elements held over.
  RleState state;
  const bool bottomFirst = (header.descriptor & kDescriptorTopToBottom) == 0;
  const bool mirrored = (header.descriptor & kDescriptorRightToLeft) != 0;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * pixelBytes;
  for (unsigned fileRow = 0; fileRow < header.height; ++fileRow) {
    // Block row 0 is the bottom of the picture. With 3 rows stored top to bottom, file rows 0, 1,
    // 2 go to block rows 2, 1, 0.
    unsigned blockRow = bottomFirst ? fileRow : header.height - 1 - fileRow;
    std::uint8_t* rowStart = image.pixels.data() + blockRow * rowBytes;
    if (readElements(state, rowStart, pixelBytes, header.width, file) != header.width) {
      return fail(reason, name, std::string(kTgaReasonPixelsShort) + " in file row " +
                                    std::to_string(fileRow) + " of " + std::to_string(header.height));
    }
    if (mirrored) mirrorRow(rowStart, header.width, pixelBytes);
  }
  return true;
}

std::size_t std_fread(RleState& /*state*/, void* dest, std::size_t elementSize, std::size_t count,
                      FILE* file) {
  return std::fread(dest, elementSize, count, file);
}

// Fills `dest` with `count` decoded elements and returns how many whole elements it got, as fread
// does. A packet reaching past the request is parked in `state` and served first by the next call.
// Asked for 10 elements of 3 bytes, a 16-element packet gives 30 of its 48 bytes now and 18 next
// time. Calls that share a state must use the same element size and follow the stream in order.
std::size_t rle_fread(RleState& state, void* dest, std::size_t elementSize, std::size_t count,
                      FILE* file) {
  std::uint8_t* out = static_cast<std::uint8_t*>(dest);
  const std::size_t total = elementSize * count;
  std::size_t done = 0;
  while (done < total) {
    if (state.position < state.length) {
      std::size_t held = static_cast<std::size_t>(state.length - state.position);
      std::size_t take = std::min(held, total - done);
      std::memcpy(out + done, state.buffer.data() + state.position, take);
      state.position += static_cast<int>(take);
      done += take;
      if (state.position == state.length) state.position = state.length = 0;
      // Must leave before another header is read: parking a further packet would overwrite
      // elements still held for the next call.
      if (done == total) break;
    }

    int header = std::getc(file);
    if (header == EOF) return done / elementSize;
    const std::size_t elements = (static_cast<unsigned>(header) & kPacketCountMask) + 1;
    const std::size_t packetBytes = elements * elementSize;
    // A packet that ends exactly at the request is not parked but decoded straight into `dest`.
    const bool parked = done + packetBytes > total;
    std::uint8_t* target = out + done;
    if (parked) {
      // Sized for the longest packet at once, so later packets of this element size need no
      // growth. The target pointer is taken afterwards because resize may move the buffer.
      std::size_t bufferBytes = elementSize * kRlePacketMaxElements;
      if (state.buffer.size() < bufferBytes) state.buffer.resize(bufferBytes);
      target = state.buffer.data();
    }

    // A run packet stores one element to be repeated, a raw packet stores all of its elements.
    if ((static_cast<unsigned>(header) & kPacketRunBit) != 0) {
      if (std::fread(target, elementSize, 1, file) != 1) return done / elementSize;
      fillRun(target, elementSize, packetBytes);
    } else if (std::fread(target, 1, packetBytes, file) != packetBytes) {
      return done / elementSize;
    }

    if (parked) {
      // Set only after the packet was read in full, so a truncated one leaves nothing held. `done`
      // stays as it is; the next pass of the loop copies from the buffer.
      state.length = static_cast<int>(packetBytes);
      state.position = 0;
    } else {
      done += packetBytes;
    }
  }
  return count;
}

// `out` is written only on success. No pixel limit applies, so an image that readTga refuses for
// its size can still be described.
bool readTgaInfo(FILE* file, const char* name, TgaInfo& out, std::string* reason) {
  TgaHeader header;
  long fileBytes = 0;
  if (!readCheckedHeader(file, name, header, fileBytes, reason)) return false;
  out = describeHeader(header);
  return true;
}

bool readTga(FILE* file, const char* name, std::uint64_t maxPixels, TgaImage& out,
             std::string* reason) {
  TgaHeader header;
  long fileBytes = 0;
  if (!readCheckedHeader(file, name, header, fileBytes, reason)) return false;

  // Decoded into a local image and moved out at the end, so a failure at any step, even halfway
  // through the pixels, leaves the caller's `out` unchanged.
  TgaImage image;
  try {
    if (!decodeBody(file, name, header, fileBytes, maxPixels, image, reason)) return false;
  } catch (const std::bad_alloc&) {
    return fail(reason, name, kTgaReasonNoMemory);
  }
  out = std::move(image);
  return true;
}

// Gives the text without the prefix that fail puts before it, so a caller can build or compare the
// same wording.
std::string describePixelLimit(int width, int height, std::uint64_t maxPixels) {
  return "image of " + std::to_string(width) + " x " + std::to_string(height) +
         " exceeds the limit of " + std::to_string(maxPixels) + " pixels";
}
