/*
 * Checks the TGA reader against files on disk and fixtures built in memory. A fixture starts as a
 * Header, which makeFile turns into bytes, often with a footer added; decode or decodeInfo puts
 * these into a temporary stream and calls the reader, and the test compares pixels, layout and
 * reason text. The last tests call the element readers directly, with an RleState that carries a
 * packet between calls. Memory tests share the global allocationWatch: they set it before the
 * read, and the refusal limit must be back at 0 before results are checked.
 */
#include "image/tga.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/image/allocation_watch.h"
#include "tests/support/run_program.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Relative to the working directory, so the corpus test finds its files only when the binary runs
// from a directory beside `shared`.
const char* const kCorpusDir = "../shared/testdata/tga/";

// The run-length form of a type is its raw value plus 8 (1 and 9, 2 and 10, 3 and 11). A later
// test relies on this order when it takes `type >= kTypeIndexedRle` to mean run-length.
constexpr std::uint8_t kTypeIndexed = 1;
constexpr std::uint8_t kTypeColour = 2;
constexpr std::uint8_t kTypeGrey = 3;
constexpr std::uint8_t kTypeIndexedRle = 9;
constexpr std::uint8_t kTypeColourRle = 10;
constexpr std::uint8_t kTypeGreyRle = 11;

// Descriptor bits. With neither set, rows run bottom to top and pixels left to right; with both
// set (0x30) the file starts at the top right.
constexpr std::uint8_t kRightToLeft = 0x10;
constexpr std::uint8_t kTopToBottom = 0x20;

// The header fields a fixture sets; everything else is 0.
struct Header {
  // Fixtures fill this struct by position, as in {type, width, height, depth, descriptor}, so the
  // order of the first five fields must stay. It is not the order in the file; makeFile sees to
  // that.
  std::uint8_t imageType = kTypeGrey;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t depth = 8;
  std::uint8_t descriptor = 0;
  std::uint8_t idLength = 0;
  std::uint8_t cmapType = 0;
  std::uint16_t cmapFirst = 0;
  std::uint16_t cmapLength = 0;
  std::uint8_t cmapEntryBits = 0;
};

// TGA stores its 16-bit numbers low byte first: 640 is 0x0280 and becomes 0x80, 0x02.
void putLittle16(Bytes& bytes, std::uint16_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

// The 18 header bytes, then `body` (ID field, map and pixel data as given).
Bytes makeFile(const Header& h, const Bytes& body) {
  Bytes bytes{h.idLength, h.cmapType, h.imageType};
  putLittle16(bytes, h.cmapFirst);
  putLittle16(bytes, h.cmapLength);
  bytes.push_back(h.cmapEntryBits);
  // The image origin, bytes 8 to 11 of the header. The four zeros have to be written even though
  // no fixture sets them, because width must land at offset 12.
  putLittle16(bytes, 0);
  putLittle16(bytes, 0);
  putLittle16(bytes, h.width);
  putLittle16(bytes, h.height);
  bytes.push_back(h.depth);
  bytes.push_back(h.descriptor);
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

// Appends a TGA 2.0 footer (26 bytes), which also lifts any fixture over
// the 28-byte minimum.
Bytes withFooter(Bytes bytes) {
  // The footer is two 4-byte offsets, both 0 for "none", and then the signature. sizeof counts the
  // closing zero byte, which belongs to the format: 8 + 17 + 1 = 26.
  static const char kSignature[] = "TRUEVISION-XFILE.";
  bytes.insert(bytes.end(), 8, 0);
  bytes.insert(bytes.end(), kSignature, kSignature + sizeof kSignature);
  return bytes;
}

// `a` is a copy, so the caller's bytes stay as they were and calls can be nested.
Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A temporary file holding `bytes`, positioned at its start.
struct TempStream {
  // Owned by this object and closed in the destructor, which is why copying is deleted: two copies
  // would close the same stream twice. It is null when no temporary file could be made, so users
  // test it first.
  FILE* file = nullptr;
  explicit TempStream(const Bytes& bytes) {
    file = std::tmpfile();
    if (file == nullptr) return;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    // Writing leaves the position at the end. C also requires a reposition or flush between
    // writing and reading on the same stream.
    std::rewind(file);
  }
  ~TempStream() {
    if (file != nullptr) std::fclose(file);
  }
  TempStream(const TempStream&) = delete;
  TempStream& operator=(const TempStream&) = delete;
};

// Decodes `bytes` with a pixel limit that refuses nothing unless given.
bool decode(const Bytes& bytes, TgaImage& image, std::string* reason = nullptr,
            std::uint64_t maxPixels = kTgaLargestPixelCount) {
  TempStream stream(bytes);
  // ASSERT_NE returns without a value and so does not compile in a function returning bool.
  // EXPECT_NE records the failure and the next line leaves.
  EXPECT_NE(stream.file, nullptr);
  if (stream.file == nullptr) return false;
  return readTga(stream.file, "fixture.tga", maxPixels, image, reason);
}

// Passes the same file name as decode, so that a refusal by the header reader can be compared word
// for word with one by the full reader.
bool decodeInfo(const Bytes& bytes, TgaInfo& info, std::string* reason = nullptr) {
  TempStream stream(bytes);
  EXPECT_NE(stream.file, nullptr);
  if (stream.file == nullptr) return false;
  return readTgaInfo(stream.file, "fixture.tga", info, reason);
}

// The complete text expected for a refusal, including the name that decode and decodeInfo hand
// over.
std::string reasonLine(const std::string& what) { return "tga: fixture.tga: " + what; }

// Replaces whatever `bytes` held. False means that the file could not be opened; an empty file
// gives true and no bytes.
bool readWholeFile(const std::string& path, Bytes& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Empty parts in the middle are kept, but one after a final separator is dropped: "a;;b" gives
// three parts and "a;" gives one. A manifest row whose tenth column is blank therefore counts as
// nine columns.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

// The words are those of the manifest's format column. An unknown value becomes "?", so it shows
// up as a failed comparison in the test.
const char* formatWord(unsigned format) {
  switch (format) {
    case kFormatColorIndex: return "COLOR_INDEX";
    case kFormatLuminance: return "LUMINANCE";
    case kFormatBgr: return "BGR";
    case kFormatBgra: return "BGRA";
    default: return "?";
  }
}

// Value of `key` in a "key=value;key=value" list, or -1.
int fieldOf(const std::string& list, const std::string& key) {
  // The "=" is part of the comparison, so a key does not match a longer key that begins with it.
  // For "first=2;entries=3" and "entries" the first 8 characters of the second item match and the
  // rest, "3", is converted.
  for (const std::string& item : split(list, ';')) {
    if (item.compare(0, key.size() + 1, key + "=") == 0) return std::stoi(item.substr(key.size() + 1));
  }
  return -1;
}

// Values wrap at 256: sequence(384, 0) counts from 0 to 255 and then from 0 to 127.
Bytes sequence(int count, int first) {
  Bytes bytes;
  for (int i = 0; i < count; ++i) bytes.push_back(static_cast<std::uint8_t>(first + i));
  return bytes;
}

}  // namespace

// ---------------------------------------------------------------------------
// The external corpus: every listed file, against its expected block and map.

TEST(ReadTga, CorpusMatchesExpectedBlocksAndMaps) {
  std::ifstream manifest(std::string(kCorpusDir) + "MANIFEST.tsv");
  ASSERT_TRUE(manifest) << "missing " << kCorpusDir << "MANIFEST.tsv";
  std::string line;
  ASSERT_TRUE(std::getline(manifest, line)) << "empty manifest";
  // This also consumes the heading row, so the loop below starts with data.
  ASSERT_EQ(split(line, '\t').front(), "file");

  // Without this count a manifest holding only its heading would pass without a single comparison.
  int rowsSeen = 0;
  while (std::getline(manifest, line)) {
    if (line.empty()) continue;
    std::vector<std::string> column = split(line, '\t');
    // Column 9 is indexed further down for colour-mapped images, so a shorter row has to stop the
    // test here.
    ASSERT_GE(column.size(), 10u) << line;
    const std::string& file = column[0];
    const std::string& format = column[4];
    SCOPED_TRACE(file);
    ++rowsSeen;

    Bytes fileBytes;
    ASSERT_TRUE(readWholeFile(kCorpusDir + file, fileBytes)) << "missing corpus file " << file;
    TgaImage image;
    image.width = -7; // must survive a rejection untouched
    std::string reason;
    // GoogleTest allows one capture per stream at a time. Both must be collected again before the
    // next row starts new ones, so nothing may leave the loop body between here and the two Get
    // calls.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    bool decoded = decode(fileBytes, image, &reason);
    std::string printed = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "") << "the reader must print nothing";

    // The header alone gives the same layout, or the same refusal when
    // the header is what fails.
    TgaInfo info;
    std::string infoReason;
    const bool headerRead = decodeInfo(fileBytes, info, &infoReason);
    // The comparison is made only when the header itself is refused. A file with a sound header
    // and damaged data passes the header read and is rejected by the decode alone.
    if (!headerRead) {
      EXPECT_EQ(infoReason, reason);
    }

    if (format == "reject") {
      EXPECT_FALSE(decoded);
      // Still the value set before the call: a rejected file leaves the caller's record alone.
      EXPECT_EQ(image.width, -7);
      // rfind with position 0 looks only at the start of the text, which makes this a prefix test.
      // The manifest gives no reason text, so the rest of the message is not checked here.
      EXPECT_EQ(reason.rfind("tga: fixture.tga: ", 0), 0u) << reason;
      continue;
    }
    ASSERT_TRUE(decoded) << reason;
    ASSERT_TRUE(headerRead) << infoReason;
    EXPECT_EQ(info.width, image.width);
    EXPECT_EQ(info.height, image.height);
    EXPECT_EQ(info.components, image.components);
    EXPECT_EQ(info.format, image.format);
    EXPECT_EQ(image.width, std::stoi(column[1]));
    EXPECT_EQ(image.height, std::stoi(column[2]));
    EXPECT_EQ(image.components, std::stoi(column[3]));
    EXPECT_EQ(formatWord(image.format), format);
    // Holds for images without a map too; the map format is not left unset for them.
    EXPECT_EQ(image.cmapFormat, kFormatRgb);

    Bytes expected;
    ASSERT_TRUE(readWholeFile(kCorpusDir + file + ".bin", expected)) << "missing " << file << ".bin";
    // A size mismatch ends the test before the contents are compared. The next line wraps == in
    // EXPECT_TRUE, so a difference does not print two whole pixel blocks.
    ASSERT_EQ(image.pixels.size(), expected.size());
    EXPECT_TRUE(image.pixels == expected) << "pixel block differs";

    if (format != "COLOR_INDEX") {
      EXPECT_EQ(image.cmapEntries, 0);
      EXPECT_TRUE(image.cmap.empty());
      continue;
    }
    // The decoded map is indexed from 0, while the file stores entries from `first` on. With first
    // 2 and entries 3 the map has 5 entries or 15 bytes: 6 zero bytes and then the 9 bytes of the
    // .pal file.
    const int first = fieldOf(column[9], "first");
    const int entries = fieldOf(column[9], "entries");
    ASSERT_GE(first, 0) << column[9];
    ASSERT_GT(entries, 0) << column[9];
    Bytes palette;
    ASSERT_TRUE(readWholeFile(kCorpusDir + file + ".pal", palette)) << "missing " << file << ".pal";
    ASSERT_EQ(palette.size(), static_cast<std::size_t>(entries) * 3);
    EXPECT_EQ(image.cmapEntries, first + entries);
    // Has to be an ASSERT, because the two checks below step first * 3 bytes into the map and
    // would leave a shorter one.
    ASSERT_EQ(image.cmap.size(), static_cast<std::size_t>(first + entries) * 3);
    EXPECT_TRUE(Bytes(image.cmap.begin(), image.cmap.begin() + first * 3) == Bytes(first * 3, 0))
        << "entries below the first index must be zero";
    EXPECT_TRUE(Bytes(image.cmap.begin() + first * 3, image.cmap.end()) == palette) << "map differs";
  }
  EXPECT_GT(rowsSeen, 0) << "manifest lists no files";
}

// ---------------------------------------------------------------------------
// File length, header and ID field.

TEST(ReadTga, FilesShorterThan28BytesGiveNoImage) {
  // A complete 2x2 grey image is 22 bytes; padding decides.
  const Bytes image22 = makeFile({kTypeGrey, 2, 2}, {1, 2, 3, 4});
  struct Case {
    const char* name;
    std::size_t length;
    bool accepted;
  };
  static const Case kCases[] = {
      {"empty file", 0, false},  {"one byte", 1, false},       {"header only", 18, false},
      {"whole image, 22", 22, false}, {"27 bytes", 27, false}, {"28 bytes", 28, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = image22;
    // Cuts or pads with zeros as needed: 18 leaves the bare header, while 28 adds six bytes after
    // the pixels. At 22 the image is complete and still refused, so length alone decides.
    bytes.resize(c.length, 0);
    TgaImage image;
    std::string reason;
    EXPECT_EQ(decode(bytes, image, &reason), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(image.pixels, (Bytes{1, 2, 3, 4}));
    } else {
      EXPECT_EQ(reason, reasonLine(kTgaReasonTooShort));
    }
  }
}

TEST(ReadTga, IdFieldIsSkippedAndTrailingDataIgnored) {
  Header h{kTypeGrey, 3, 1};
  h.idLength = 5;
  // Five ID bytes, the three pixels and two stray bytes. If the ID field were not skipped, the
  // pixels would read as 0xEE.
  Bytes body{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 7, 8, 9, 0xAA, 0xBB};
  TgaImage image;
  ASSERT_TRUE(decode(withFooter(makeFile(h, body)), image));
  EXPECT_EQ(image.pixels, (Bytes{7, 8, 9}));
}

TEST(ReadTga, FooterDoesNotChangeTheResult) {
  // 18 + 36 = 54 bytes, so this fixture clears the 28-byte minimum without a footer and can be
  // decoded both ways.
  Bytes bare = makeFile({kTypeColour, 4, 3, 24}, sequence(36, 1));
  TgaImage plain, footed;
  ASSERT_TRUE(decode(bare, plain));
  ASSERT_TRUE(decode(withFooter(bare), footed));
  EXPECT_EQ(plain.pixels, footed.pixels);
  EXPECT_EQ(plain.pixels, sequence(36, 1));
}

TEST(ReadTga, StreamAtAnyPositionIsReadFromItsStartAndLeftOpen) {
  Bytes bytes = withFooter(makeFile({kTypeGrey, 2, 1}, {5, 6}));
  TempStream stream(bytes);
  ASSERT_NE(stream.file, nullptr);
  // A reader that started at the current position would find no data at all.
  ASSERT_EQ(std::fseek(stream.file, 0, SEEK_END), 0);
  TgaImage image;
  ASSERT_TRUE(readTga(stream.file, "fixture.tga", kTgaLargestPixelCount, image));
  EXPECT_EQ(image.pixels, (Bytes{5, 6}));
  // Still open and usable by the caller.
  EXPECT_EQ(std::fseek(stream.file, 0, SEEK_SET), 0);
  // The first header byte is the ID length, 0 in this fixture. A closed or exhausted stream would
  // not yield it.
  EXPECT_EQ(std::fgetc(stream.file), 0);
}

// A zero side makes the image need no pixel data, so a file with none is complete. The other side
// is kept as written, even at 65535, and must not lead to an allocation or a refusal.
TEST(ReadTga, ZeroWidthOrHeightReadsAsEmptyImage) {
  struct Case {
    const char* name;
    Header header;
  };
  static const Case kCases[] = {
      {"width 0", {kTypeColour, 0, 5, 24}},
      {"height 0", {kTypeColour, 7, 0, 32}},
      {"both 0, run-length", {kTypeGreyRle, 0, 0, 8}},
      {"width 65535, height 0", {kTypeColour, 0xFFFF, 0, 32}},
      {"width 0, height 65535, run-length", {kTypeColourRle, 0, 0xFFFF, 24}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TgaImage image;
    std::string reason;
    ASSERT_TRUE(decode(withFooter(makeFile(c.header, {})), image, &reason)) << reason;
    EXPECT_EQ(image.width, c.header.width);
    EXPECT_EQ(image.height, c.header.height);
    // Components follow from the depth even without pixels: 24 bits give 3, 32 give 4 and 8 give
    // 1.
    EXPECT_EQ(image.components, c.header.depth / 8);
    EXPECT_TRUE(image.pixels.empty());
  }
}

// ---------------------------------------------------------------------------
// Types, depths and colour maps.

TEST(ReadTga, TypeAndDepthGiveFormatAndComponents) {
  struct Case {
    const char* name;
    std::uint8_t type;
    std::uint8_t depth;
    unsigned format;
    int components;
  };
  static const Case kCases[] = {
      {"type 2, 24 bits", kTypeColour, 24, kFormatBgr, 3},
      {"type 2, 32 bits", kTypeColour, 32, kFormatBgra, 4},
      {"type 10, 24 bits", kTypeColourRle, 24, kFormatBgr, 3},
      {"type 10, 32 bits", kTypeColourRle, 32, kFormatBgra, 4},
      {"type 3", kTypeGrey, 8, kFormatLuminance, 1},
      {"type 11", kTypeGreyRle, 8, kFormatLuminance, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const bool rle = c.type >= kTypeIndexedRle;
    // One pixel: raw data or a run packet of one.
    Bytes body = rle ? Bytes{0x80} : Bytes{};
    // The channel values differ (40, 41, 42 for 24 bits), so the comparison below also proves the
    // byte order. The block keeps the file's B, G, R; a swap to RGB would give 42, 41, 40.
    Bytes pixel = sequence(c.depth / 8, 40);
    body = concat(body, pixel);
    TgaImage image;
    std::string reason;
    ASSERT_TRUE(decode(withFooter(makeFile({c.type, 1, 1, c.depth}, body)), image, &reason)) << reason;
    EXPECT_EQ(image.format, c.format);
    EXPECT_EQ(image.components, c.components);
    EXPECT_EQ(image.pixels, pixel);
    EXPECT_EQ(image.cmapEntries, 0);
    EXPECT_TRUE(image.cmap.empty());
    EXPECT_EQ(image.cmapFormat, kFormatRgb);
  }
}

TEST(ReadTga, UnsupportedHeadersGiveNoImageWithReason) {
  // Starts from an otherwise valid 1 x 1 indexed header and varies the three map fields, so that
  // each case has a single cause for refusal. The expected reason would be ambiguous with two.
  auto indexed = [](std::uint8_t cmapType, std::uint16_t length, std::uint8_t entryBits) {
    Header h{kTypeIndexed, 1, 1, 8};
    h.cmapType = cmapType;
    h.cmapLength = length;
    h.cmapEntryBits = entryBits;
    return h;
  };
  Header mapOnColour{kTypeColour, 1, 1, 24};
  mapOnColour.cmapType = 1;
  mapOnColour.cmapLength = 1;
  mapOnColour.cmapEntryBits = 24;
  Header mapOnGreyRle{kTypeGreyRle, 1, 1, 8};
  // Length and entry size stay 0 here: the map type alone is enough for the refusal on an image
  // without indices.
  mapOnGreyRle.cmapType = 1;

  struct Case {
    const char* name;
    Header header;
    std::string reason;
  };
  const Case kCases[] = {
      {"type 0", {0, 1, 1, 8}, std::string(kTgaReasonImageType) + "0"},
      {"type 4", {4, 1, 1, 8}, std::string(kTgaReasonImageType) + "4"},
      {"type 8", {8, 1, 1, 8}, std::string(kTgaReasonImageType) + "8"},
      {"type 12", {12, 1, 1, 8}, std::string(kTgaReasonImageType) + "12"},
      {"type 32", {32, 1, 1, 8}, std::string(kTgaReasonImageType) + "32"},
      {"type 255", {255, 1, 1, 8}, std::string(kTgaReasonImageType) + "255"},
      {"16-bit colour", {kTypeColour, 1, 1, 16}, std::string(kTgaReasonDepth) + "16 for image type 2"},
      {"8-bit colour", {kTypeColourRle, 1, 1, 8}, std::string(kTgaReasonDepth) + "8 for image type 10"},
      {"16-bit grey", {kTypeGrey, 1, 1, 16}, std::string(kTgaReasonDepth) + "16 for image type 3"},
      {"24-bit indices", {kTypeIndexedRle, 1, 1, 24}, std::string(kTgaReasonDepth) + "24 for image type 9"},
      {"map on colour image", mapOnColour, std::string(kTgaReasonMapOnPlain) + "1"},
      {"map on grey image", mapOnGreyRle, std::string(kTgaReasonMapOnPlain) + "1"},
      {"indexed without map", indexed(0, 1, 24), std::string(kTgaReasonMapMissing) + "0"},
      {"indexed, map type 2", indexed(2, 1, 24), std::string(kTgaReasonMapMissing) + "2"},
      {"map length 0", indexed(1, 0, 24), kTgaReasonMapEmpty},
      {"16-bit map entries", indexed(1, 1, 16), std::string(kTgaReasonMapEntrySize) + "16"},
      {"32-bit map entries", indexed(1, 1, 32), std::string(kTgaReasonMapEntrySize) + "32"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Enough bytes behind the header for any of these to be complete.
    TgaImage image;
    // A marker value: it survives only if the reader fills the record after all its checks have
    // passed.
    image.height = 99;
    std::string reason;
    const Bytes bytes = withFooter(makeFile(c.header, Bytes(8, 1)));
    EXPECT_FALSE(decode(bytes, image, &reason));
    EXPECT_EQ(reason, reasonLine(c.reason));
    EXPECT_EQ(image.height, 99) << "a failed read must leave the record alone";

    TgaInfo info;
    info.width = 99;
    std::string infoReason;
    EXPECT_FALSE(decodeInfo(bytes, info, &infoReason)) << "the header alone shows this";
    // Both entry points must word the same refusal in the same way.
    EXPECT_EQ(infoReason, reason);
    EXPECT_EQ(info.width, 99);
  }
}

TEST(ReadTga, ColourMapStartsAtFirstIndexAndTurnsToRgb) {
  // First index 2, three stored entries B,G,R.
  Header h{kTypeIndexed, 2, 2, 8};
  h.cmapType = 1;
  h.cmapFirst = 2;
  h.cmapLength = 3;
  h.cmapEntryBits = 24;
  Bytes map{1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Indices count from 0 in the full map and not from the first stored entry, so the smallest one
  // in use here is 2.
  Bytes indices{2, 3, 4, 2};
  TgaImage image;
  ASSERT_TRUE(decode(withFooter(makeFile(h, concat(map, indices))), image));
  EXPECT_EQ(image.format, kFormatColorIndex);
  EXPECT_EQ(image.components, 1);
  EXPECT_EQ(image.cmapEntries, 5);
  EXPECT_EQ(image.cmapFormat, kFormatRgb);
  // Entries 0 and 1 are zero filled. The stored entry 1,2,3 is B,G,R and lands as 3,2,1 at byte 2
  // * 3 = 6, where index 2 finds it. The pixels themselves are passed on without any shift.
  EXPECT_EQ(image.cmap, (Bytes{0, 0, 0, 0, 0, 0, 3, 2, 1, 6, 5, 4, 9, 8, 7}));
  EXPECT_EQ(image.pixels, indices);
}

TEST(ReadTga, ColourMapThatEndsEarlyGivesNoImage) {
  Header h{kTypeIndexed, 1, 1, 8};
  h.cmapType = 1;
  h.cmapLength = 20; // 60 bytes, the file holds 44 after the header
  h.cmapEntryBits = 24;
  TgaImage image;
  std::string reason;
  // 44 bytes hold 14 whole entries of 3 with 2 bytes over, hence "14 of 20". No footer here: its
  // 26 bytes would make 70 after the header, more than the 60 the map needs, and the map would no
  // longer end early.
  EXPECT_FALSE(decode(makeFile(h, Bytes(44, 3)), image, &reason));
  EXPECT_EQ(reason, reasonLine(std::string(kTgaReasonMapShort) + ": 14 of 20 entries"));
}

// ---------------------------------------------------------------------------
// Orientation.

TEST(ReadTga, DescriptorBitsPlaceRowsAndPixels) {
  // The picture, as seen:   top    1 2 3
  //                         bottom 4 5 6
  // The block always holds the bottom row first, left to right.
  const Bytes kBlock{4, 5, 6, 1, 2, 3};
  struct Case {
    const char* name;
    std::uint8_t descriptor;
    Bytes stored;
  };
  // 0xCF is every descriptor bit except the two for orientation, so it must act like 0x00. For
  // "top-right first" the file holds 3 2 1, 6 5 4; mirroring each row gives 1 2 3, 4 5 6, and
  // swapping the rows gives the block.
  static const Case kCases[] = {
      {"bottom-left first", 0x00, {4, 5, 6, 1, 2, 3}},
      {"bottom-right first", kRightToLeft, {6, 5, 4, 3, 2, 1}},
      {"top-left first", kTopToBottom, {1, 2, 3, 4, 5, 6}},
      {"top-right first", kRightToLeft | kTopToBottom, {3, 2, 1, 6, 5, 4}},
      {"alpha and interleave bits ignored", 0xCF, {4, 5, 6, 1, 2, 3}},
  };
  for (const Case& c : kCases) {
    // The run-length round shows that mirroring works on finished rows and not on packets. The
    // header 0x05 announces 5 + 1 = 6 raw elements, which is both rows of 3 in one packet.
    for (bool rle : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (rle ? ", run-length" : ", raw"));
      Header h{rle ? kTypeGreyRle : kTypeGrey, 3, 2, 8, c.descriptor};
      // Run-length: one raw packet of six crossing the row end.
      Bytes body = rle ? concat(Bytes{0x05}, c.stored) : c.stored;
      TgaImage image;
      ASSERT_TRUE(decode(withFooter(makeFile(h, body)), image));
      EXPECT_EQ(image.pixels, kBlock);
    }
  }
}

// Reversing a row byte by byte would turn the first case into 6 5 4 3 2 1 and scramble the
// channels. Pixels trade places as units: with an odd width the middle one stays, and a single
// pixel has no partner.
TEST(ReadTga, MirroringMovesWholePixels) {
  struct Case {
    const char* name;
    std::uint8_t depth;
    std::uint16_t width;
    Bytes stored;
    Bytes block;
  };
  static const Case kCases[] = {
      {"two BGR pixels", 24, 2, {1, 2, 3, 4, 5, 6}, {4, 5, 6, 1, 2, 3}},
      {"three BGR pixels, middle stays", 24, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {7, 8, 9, 4, 5, 6, 1, 2, 3}},
      {"two BGRA pixels", 32, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {5, 6, 7, 8, 1, 2, 3, 4}},
      {"one pixel", 32, 1, {1, 2, 3, 4}, {1, 2, 3, 4}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TgaImage image;
    ASSERT_TRUE(decode(withFooter(makeFile({kTypeColour, c.width, 1, c.depth, kRightToLeft}, c.stored)), image));
    EXPECT_EQ(image.pixels, c.block);
  }
}

// ---------------------------------------------------------------------------
// Run-length data.

TEST(ReadTga, PacketHeaderBytesGiveTheirElementCounts) {
  // The low seven bits of a packet header plus one give the element count; the top bit says that
  // one stored element is repeated. So 0xC7 is a run of 0x47 + 1 = 72. In the last case 128 + 72
  // fill the 200 pixels, and the first run covers row 0 and 28 pixels of row 1.
  struct Case {
    const char* name;
    std::uint8_t depth;
    std::uint16_t width;
    std::uint16_t height;
    Bytes data;
    Bytes block;
  };
  // Writes out the expected block of a run independently of the reader.
  auto repeat = [](int copies, const Bytes& element) {
    Bytes out;
    for (int i = 0; i < copies; ++i) out.insert(out.end(), element.begin(), element.end());
    return out;
  };
  const Case kCases[] = {
      {"0: raw packet of one", 8, 1, 1, {0x00, 42}, {42}},
      {"127: raw packet of 128", 8, 128, 1, concat({0x7F}, sequence(128, 0)), sequence(128, 0)},
      {"128: run packet of one", 8, 1, 1, {0x80, 9}, {9}},
      {"255: run packet of 128", 8, 128, 1, {0xFF, 9}, Bytes(128, 9)},
      {"255 with BGR elements", 24, 128, 1, {0xFF, 1, 2, 3}, repeat(128, {1, 2, 3})},
      {"255 with BGRA elements", 32, 128, 1, {0xFF, 1, 2, 3, 4}, repeat(128, {1, 2, 3, 4})},
      {"127 with BGR elements", 24, 128, 1, concat({0x7F}, sequence(384, 0)), sequence(384, 0)},
      {"255 then 199 across rows of 100", 8, 100, 2, {0xFF, 5, 0xC7, 6},
       concat(Bytes(128, 5), Bytes(72, 6))},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::uint8_t type = c.depth == 8 ? kTypeGreyRle : kTypeColourRle;
    TgaImage image;
    std::string reason;
    ASSERT_TRUE(decode(withFooter(makeFile({type, c.width, c.height, c.depth}, c.data)), image, &reason))
        << reason;
    EXPECT_EQ(image.pixels, c.block);
  }
}

TEST(ReadTga, PacketsAcrossRowEndsMatchRawImage) {
  // Rows bottom first. Picture of 3 x 3 grey pixels:
  //   row 2: 3 3 3
  //   row 1: 7 1 2
  //   row 0: 7 7 7
  const Bytes grey{7, 7, 7, 7, 1, 2, 3, 3, 3};
  // 2 x 3 BGR: every pixel (1,2,3) except the last (9,9,9).
  const Bytes bgr{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 9, 9, 9};
  struct Case {
    const char* name;
    Header header;
    Bytes data;
    Bytes block;
  };
  // First case, traced: 0x83 repeats 7 four times, which fills row 0 and the first pixel of row 1.
  // 0x01 brings the two raw pixels 1 and 2 that end row 1, and 0x82 repeats 3 for all of row 2. A
  // reader that dropped the rest of a packet at a row end would lose the fourth 7.
  const Case kCases[] = {
      {"run of four over a row end", {kTypeGreyRle, 3, 3, 8}, {0x83, 7, 0x01, 1, 2, 0x82, 3}, grey},
      {"raw of five over a row end", {kTypeGreyRle, 3, 3, 8}, {0x04, 7, 7, 7, 7, 1, 0x00, 2, 0x82, 3}, grey},
      {"run of five over three rows", {kTypeColourRle, 2, 3, 24}, {0x84, 1, 2, 3, 0x00, 9, 9, 9}, bgr},
      {"raw of three then run", {kTypeColourRle, 2, 3, 24},
       {0x02, 1, 2, 3, 1, 2, 3, 1, 2, 3, 0x81, 1, 2, 3, 0x00, 9, 9, 9}, bgr},
      {"one packet for all rows", {kTypeGreyRle, 3, 3, 8}, concat({0x08}, grey), grey},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TgaImage rle, raw;
    ASSERT_TRUE(decode(withFooter(makeFile(c.header, c.data)), rle));
    // The same picture as a plain file. Both decodes must agree with the expected block and with
    // each other.
    Header rawHeader = c.header;
    rawHeader.imageType = c.header.imageType == kTypeGreyRle ? kTypeGrey : kTypeColour;
    ASSERT_TRUE(decode(withFooter(makeFile(rawHeader, c.block)), raw));
    EXPECT_EQ(rle.pixels, c.block);
    EXPECT_EQ(rle.pixels, raw.pixels);
  }
}

TEST(ReadTga, FileExactlyAsShortAsRunsAllowIsAccepted) {
  // 256 x 1 grey as two run packets of 128: four bytes of pixel data, the
  // least any 256 pixels can take.
  Header h{kTypeGreyRle, 256, 1, 8};
  // Lifts the file to 18 + 10 + 4 = 32 bytes, above the 28-byte minimum. A footer would do that
  // too, but its bytes would follow the pixel data and the file would no longer be as short as the
  // runs allow.
  h.idLength = 10;
  Bytes body = concat(Bytes(10, 0), {0xFF, 4, 0xFF, 5});
  TgaImage image;
  std::string reason;
  ASSERT_TRUE(decode(makeFile(h, body), image, &reason)) << reason;
  EXPECT_EQ(image.pixels, concat(Bytes(128, 4), Bytes(128, 5)));
}

TEST(ReadTga, TruncatedPixelDataGivesNoImage) {
  // 16 x 4 grey, run-length. A 10-byte ID field keeps every cut above 28
  // bytes. Packets: row 0 a run of 16, row 1 a raw packet of 16, rows 2
  // and 3 one run of 32 that is parked across the row end.
  Header rleHeader{kTypeGreyRle, 16, 4, 8};
  rleHeader.idLength = 10;
  const Bytes rleData = concat(concat({0x8F, 1, 0x0F}, sequence(16, 20)), {0x9F, 2});
  const Bytes rleFile = makeFile(rleHeader, concat(Bytes(10, 0), rleData));
  // 8 x 4 BGR, raw.
  const Bytes rawFile = makeFile({kTypeColour, 8, 4, 24}, sequence(96, 0));

  // The run-length data takes 2 + 17 + 2 = 21 bytes. A cut of 10 leaves 11: the first run, the raw
  // header and 8 of its 16 elements, so file row 1 fails (rows count from 0). A cut of 20 leaves 1
  // byte, less than the 2 that 64 pixels need at least, so the size check answers before any row
  // is read. Raw data needs its full 8 * 4 * 3 = 96 bytes, so any cut there is caught by the size
  // check.
  struct Case {
    const char* name;
    const Bytes* file;
    std::size_t cut; // bytes removed from the end
    std::string reason;
  };
  const std::string rleShort = kTgaReasonPixelsShort;
  const Case kCases[] = {
      {"run-length, run element missing", &rleFile, 1, rleShort + " in file row 2 of 4"},
      {"run-length, packet header missing", &rleFile, 2, rleShort + " in file row 2 of 4"},
      {"run-length, raw packet cut", &rleFile, 10, rleShort + " in file row 1 of 4"},
      {"run-length, only a raw header", &rleFile, 18, rleShort + " in file row 1 of 4"},
      {"run-length, under two bytes left", &rleFile, 20,
       std::string(kTgaReasonTooLarge) + ": needs at least 2 bytes, 1 left"},
      {"raw, one byte short", &rawFile, 1, std::string(kTgaReasonTooLarge) + ": needs at least 96 bytes, 95 left"},
      {"raw, one row short", &rawFile, 24, std::string(kTgaReasonTooLarge) + ": needs at least 96 bytes, 72 left"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Bytes bytes(c.file->begin(), c.file->end() - static_cast<long>(c.cut));
    ASSERT_GE(bytes.size(), 28u);
    TgaImage image;
    std::string reason;
    EXPECT_FALSE(decode(bytes, image, &reason));
    EXPECT_EQ(reason, reasonLine(c.reason));
    EXPECT_TRUE(image.pixels.empty());
  }
  // Without these two decodes the refusals above could come from a faulty fixture instead of the
  // cut.
  TgaImage whole;
  EXPECT_TRUE(decode(rleFile, whole)) << "the uncut file must decode";
  EXPECT_TRUE(decode(rawFile, whole)) << "the uncut file must decode";
}

// ---------------------------------------------------------------------------
// Hostile sizes and memory.

TEST(ReadTga, HugeImagesInSmallFilesFailWithoutGiantAllocation) {
  struct Case {
    const char* name;
    Header header;
    std::string reason;
  };
  // 65535 * 65535 is 4294836225 pixels, beyond 32-bit signed range, and times 4 beyond unsigned
  // too. Run-length needs at least one packet per 128 pixels, rounded up to 33553409: times 5
  // bytes for BGRA is 167767045, times 2 for grey 67106818. The 226 bytes left are the 200 of the
  // body and the footer's 26.
  const Case kCases[] = {
      {"65535 x 65535 x 4 raw", {kTypeColour, 0xFFFF, 0xFFFF, 32},
       std::string(kTgaReasonTooLarge) + ": needs at least 17179344900 bytes, 226 left"},
      {"65535 x 65535 x 4 run-length", {kTypeColourRle, 0xFFFF, 0xFFFF, 32},
       std::string(kTgaReasonTooLarge) + ": needs at least 167767045 bytes, 226 left"},
      {"65535 x 65535 grey run-length", {kTypeGreyRle, 0xFFFF, 0xFFFF, 8},
       std::string(kTgaReasonTooLarge) + ": needs at least 67106818 bytes, 226 left"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = withFooter(makeFile(c.header, Bytes(200, 0xFF)));
    TgaImage image;
    std::string reason;
    // Reset after the fixture is built, so the figure covers the decode. The bound of 1 MiB leaves
    // room for small requests such as the message text.
    allocationWatch.largestRequest = 0;
    EXPECT_FALSE(decode(bytes, image, &reason));
    EXPECT_LT(allocationWatch.largestRequest, 1u << 20) << "no block may be allocated for these headers";
    EXPECT_EQ(reason, reasonLine(c.reason));
  }
}

TEST(ReadTga, ExhaustedMemoryGivesNoImage) {
  Bytes bytes = withFooter(makeFile({kTypeColour, 64, 64, 24}, Bytes(64 * 64 * 3, 1)));
  TgaImage image;
  std::string reason;
  // The pixel block takes 64 * 64 * 3 = 12288 bytes and is refused, while small strings still fit.
  // The limit is set after the fixture exists, which is larger than 4096 itself, and cleared
  // before the checks, since it applies to the whole test binary.
  allocationWatch.refuseAbove = 4096;
  bool decoded = decode(bytes, image, &reason);
  allocationWatch.refuseAbove = 0;
  EXPECT_FALSE(decoded);
  EXPECT_EQ(reason, reasonLine(kTgaReasonNoMemory));
  EXPECT_TRUE(decode(bytes, image)) << "with memory the same file decodes";
}

TEST(ReadTga, PixelLimitRefusesLargerImagesBeforeReadingThem) {
  // Every fixture is complete, so only the limit can refuse it.
  Header indexed{kTypeIndexedRle, 3, 2, 8};
  indexed.cmapType = 1;
  indexed.cmapLength = 2;
  indexed.cmapEntryBits = 24;
  struct Case {
    const char* name;
    Header header;
    Bytes body;
    std::uint64_t maxPixels;
    const char* reason; // nullptr: decodes
  };
  // The limit is inclusive and counts pixels, not bytes: 12 pixels pass at 12 and fail at 11, and
  // five BGRA pixels count as 5 although they take 20 bytes. In the indexed fixtures six bytes of
  // map come first, then 0x85 repeats index 1 for all six pixels.
  const Case kCases[] = {
      {"4 x 3 grey at a limit of 12", {kTypeGrey, 4, 3, 8}, Bytes(12, 1), 12, nullptr},
      {"4 x 3 grey over a limit of 11", {kTypeGrey, 4, 3, 8}, Bytes(12, 1), 11,
       "image of 4 x 3 exceeds the limit of 11 pixels"},
      {"5 x 1 BGRA over a limit of 4", {kTypeColour, 5, 1, 32}, Bytes(20, 1), 4,
       "image of 5 x 1 exceeds the limit of 4 pixels"},
      {"run-length 1 x 6 over a limit of 5", {kTypeColourRle, 1, 6, 24}, {0x85, 1, 2, 3}, 5,
       "image of 1 x 6 exceeds the limit of 5 pixels"},
      {"indexed over the limit, map not read", indexed, concat(Bytes(6, 9), {0x85, 1}), 5,
       "image of 3 x 2 exceeds the limit of 5 pixels"},
      {"indexed at the limit", indexed, concat(Bytes(6, 9), {0x85, 1}), 6, nullptr},
      {"empty image under a limit of 1", {kTypeGrey, 0, 300, 8}, {}, 1, nullptr},
      {"65535 x 65535 header in a small file, default tool limit", {kTypeGreyRle, 0xFFFF, 0xFFFF, 8},
       Bytes(200, 0xFF), 8192u * 8192u, "image of 65535 x 65535 exceeds the limit of 67108864 pixels"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TgaImage image;
    image.width = -3;
    std::string reason;
    // The fixture is built inside the decode call below, after this reset, so its own vectors
    // count as well. They have to stay under the 1024 bytes checked at the end; the largest file
    // here has 18 + 200 + 26 = 244.
    allocationWatch.largestRequest = 0;
    const bool decoded = decode(withFooter(makeFile(c.header, c.body)), image, &reason, c.maxPixels);
    if (c.reason == nullptr) {
      ASSERT_TRUE(decoded) << reason;
      // Starting with size_t keeps the product out of int, to which the 16-bit fields would
      // otherwise be promoted.
      EXPECT_EQ(image.pixels.size(), std::size_t{c.header.width} * c.header.height * c.header.depth / 8);
      continue;
    }
    EXPECT_FALSE(decoded);
    EXPECT_EQ(reason, reasonLine(c.reason));
    EXPECT_EQ(image.width, -3);
    EXPECT_LT(allocationWatch.largestRequest, 1024u) << "nothing of the image may be allocated";
  }
}

TEST(ReadTga, ValidFullSizeGreyFileOverTheLimitIsRefusedWithoutBigAllocation) {
  // A complete 65535 x 65535 run-length grey image: 33553409 run packets,
  // 67 MB on disk, 4.3 GB decoded. Written straight to the stream.
  TempStream stream(makeFile({kTypeGreyRle, 0xFFFF, 0xFFFF, 8}, {}));
  ASSERT_NE(stream.file, nullptr);
  // TempStream has rewound to the start, and writing there would overwrite the 18 header bytes.
  ASSERT_EQ(std::fseek(stream.file, 0, SEEK_END), 0);
  const std::uint64_t pixels = kTgaLargestPixelCount;
  const std::uint64_t fullPackets = pixels / kRlePacketMaxElements;
  // 65536 run packets, each 128 pixels of grey 0x80, in one buffer of 131072 bytes. The loop
  // writes it repeatedly and shortens the last write, so the file reaches its size without being
  // held in memory.
  const Bytes chunk = [] {
    Bytes bytes;
    for (int i = 0; i < 65536; ++i) bytes.insert(bytes.end(), {0xFF, 0x80});
    return bytes;
  }();
  const std::uint64_t packetsPerChunk = chunk.size() / 2;
  for (std::uint64_t written = 0; written < fullPackets; written += packetsPerChunk) {
    const std::uint64_t packets = std::min(packetsPerChunk, fullPackets - written);
    ASSERT_EQ(std::fwrite(chunk.data(), 2, packets, stream.file), packets);
  }
  // 4294836225 leaves a remainder of 1 after the full packets, so the header is 0x80 + 1 - 1 =
  // 0x80, a run of one. The formula needs a remainder other than 0.
  const Bytes last{static_cast<std::uint8_t>(0x80 + pixels % kRlePacketMaxElements - 1), 0x80};
  ASSERT_EQ(std::fwrite(last.data(), 1, last.size(), stream.file), last.size());
  ASSERT_EQ(std::ftell(stream.file), static_cast<long>(18 + 2 * (fullPackets + 1)));

  TgaInfo info;
  // Must come after the chunk is built: its 131072 bytes alone would exceed the bound of 65536
  // checked at the end. From here on the watch covers the header read and both refused decodes.
  allocationWatch.largestRequest = 0;
  // The position is still at the end after the writes, so the header reader also has to go to the
  // start by itself.
  ASSERT_TRUE(readTgaInfo(stream.file, "big.tga", info));
  EXPECT_EQ(info.width, 0xFFFF);
  EXPECT_EQ(info.height, 0xFFFF);
  EXPECT_EQ(info.format, kFormatLuminance);
  EXPECT_TRUE(info.runLength);

  struct Case {
    const char* name;
    std::uint64_t maxPixels;
  };
  // The second limit refuses the image for one pixel too many. The full count is not tried, since
  // that would make the reader ask for the whole block.
  static const Case kCases[] = {
      {"8192 x 8192", 8192u * 8192u},
      {"one pixel short of the whole image", kTgaLargestPixelCount - 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TgaImage image;
    std::string reason;
    EXPECT_FALSE(readTga(stream.file, "big.tga", c.maxPixels, image, &reason));
    EXPECT_EQ(reason, "tga: big.tga: " + describePixelLimit(0xFFFF, 0xFFFF, c.maxPixels));
    EXPECT_TRUE(image.pixels.empty());
  }
  EXPECT_LT(allocationWatch.largestRequest, 1u << 16) << "the 4.3 GB block must never be asked for";
}

TEST(ReadTga, DirectoryIsNamedAsSuch) {
  const std::string dir = makeTempDir("prelune-tga-dir");
  ASSERT_FALSE(dir.empty());
  // On Linux and similar systems fopen succeeds for a directory in read mode and only reading
  // fails. The reader therefore has to recognise the directory to give a better reason than a
  // short file.
  FILE* file = std::fopen(dir.c_str(), "rb");
  ASSERT_NE(file, nullptr) << "a directory opens for reading on this system";
  TgaImage image;
  TgaInfo info;
  std::string reason;
  std::string infoReason;
  EXPECT_FALSE(readTga(file, "maps", kTgaLargestPixelCount, image, &reason));
  EXPECT_FALSE(readTgaInfo(file, "maps", info, &infoReason));
  // Closed and removed before the texts are compared. The checks above are EXPECTs, which do not
  // return, so a failure there still reaches this cleanup.
  std::fclose(file);
  std::remove(dir.c_str());
  EXPECT_EQ(reason, std::string("tga: maps: ") + kTgaReasonDirectory);
  EXPECT_EQ(infoReason, reason);
}

// ---------------------------------------------------------------------------
// The header on its own.

TEST(ReadTgaInfo, GivesTheLayoutADecodeWouldWithoutReadingPixels) {
  Header indexed{kTypeIndexed, 640, 480, 8};
  indexed.cmapType = 1;
  indexed.cmapLength = 256;
  indexed.cmapEntryBits = 24;
  indexed.idLength = 3;
  struct Case {
    const char* name;
    Header header;
    int components;
    unsigned format;
    bool runLength;
  };
  const Case kCases[] = {
      {"indexed with ID field", indexed, 1, kFormatColorIndex, false},
      {"BGR", {kTypeColour, 1024, 1024, 24}, 3, kFormatBgr, false},
      {"BGRA run-length", {kTypeColourRle, 256, 512, 32}, 4, kFormatBgra, true},
      {"grey run-length, top right first", {kTypeGreyRle, 65535, 65535, 8, 0x30}, 1, kFormatLuminance, true},
      {"zero width", {kTypeGrey, 0, 7, 8}, 1, kFormatLuminance, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Header and ID field only: no map, no pixels.
    TgaInfo info;
    std::string reason;
    allocationWatch.largestRequest = 0;
    // The files hold at most 18 + 3 + 26 = 47 bytes, though the headers promise maps and up to
    // 65535 x 65535 pixels. Success shows that the header reader does not check whether the
    // announced data is there.
    ASSERT_TRUE(decodeInfo(withFooter(makeFile(c.header, Bytes(c.header.idLength, 7))), info, &reason))
        << reason;
    EXPECT_EQ(info.width, c.header.width);
    EXPECT_EQ(info.height, c.header.height);
    EXPECT_EQ(info.imageType, c.header.imageType);
    EXPECT_EQ(info.depth, c.header.depth);
    EXPECT_EQ(info.components, c.components);
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ(info.runLength, c.runLength);
  }
}

// ---------------------------------------------------------------------------
// The element readers on their own.

TEST(RleFread, PacketLongerThanRequestIsHandedOutOverCalls) {
  // A run of five 2-byte elements, then a raw packet of one.
  TempStream stream({0x84, 0xA1, 0xA2, 0x00, 0xB1, 0xB2});
  ASSERT_NE(stream.file, nullptr);
  RleState state;
  std::uint8_t out[4] = {};
  ASSERT_EQ(rle_fread(state, out, 2, 2, stream.file), 2u);
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{0xA1, 0xA2, 0xA1, 0xA2}));
  // Length and position count bytes, not elements: the run of five 2-byte elements is 10 bytes,
  // and the two handed out make 4.
  EXPECT_EQ(state.length, 10);
  EXPECT_EQ(state.position, 4);
  // Sized for the longest packet of this element size, 2 * 128 bytes, and not for the five
  // elements at hand.
  EXPECT_EQ(state.buffer.size(), 2u * kRlePacketMaxElements);

  ASSERT_EQ(rle_fread(state, out, 2, 2, stream.file), 2u);
  EXPECT_EQ(state.position, 8);

  // The fifth element comes from the state, the sixth from the next packet.
  ASSERT_EQ(rle_fread(state, out, 2, 2, stream.file), 2u);
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{0xA1, 0xA2, 0xB1, 0xB2}));
  // Both return to 0 once the parked packet is used up, and the raw packet of one fits the
  // request, so nothing is left waiting.
  EXPECT_EQ(state.length, 0);
  EXPECT_EQ(state.position, 0);

  // Input is over: nothing more arrives.
  EXPECT_EQ(rle_fread(state, out, 2, 1, stream.file), 0u);
}

TEST(RleFread, ShortInputReturnsWholeElementsHandedOut) {
  struct Case {
    const char* name;
    Bytes data;
    std::size_t returned;
  };
  // An element counts only if its packet arrived in full. In "raw of three, half there" two whole
  // elements are present, but 5 of 6 bytes are not the packet, so the result is 0. In "run of two
  // then raw cut" the run was complete and counts 2, and the cut packet adds nothing.
  static const Case kCases[] = {
      {"no data", {}, 0},
      {"header without element", {0x81}, 0},
      {"raw of two then nothing", {0x01, 1, 1, 2, 2}, 2},
      {"raw of three, half there", {0x02, 1, 1, 2, 2, 3}, 0},
      {"run of two then raw cut", {0x81, 1, 1, 0x01, 2, 2}, 2},
      {"all four there", {0x83, 7, 7}, 4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempStream stream(c.data);
    ASSERT_NE(stream.file, nullptr);
    RleState state;
    std::uint8_t out[8] = {};
    EXPECT_EQ(rle_fread(state, out, 2, 4, stream.file), c.returned);
  }
}

TEST(RleFread, LargerElementLaterGrowsTheBuffer) {
  // A one-byte run parks in a 128-byte buffer; a later four-byte run of 128
  // must not be written past it.
  Bytes data{0x81, 5, 0xFF, 1, 2, 3, 4};
  TempStream stream(data);
  ASSERT_NE(stream.file, nullptr);
  RleState state;
  std::uint8_t one = 0;
  // Two calls use up the run of two, so no one-byte elements are parked when the element size
  // changes to four.
  ASSERT_EQ(rle_fread(state, &one, 1, 1, stream.file), 1u);
  ASSERT_EQ(rle_fread(state, &one, 1, 1, stream.file), 1u);
  EXPECT_EQ(state.buffer.size(), 1u * kRlePacketMaxElements);
  std::uint8_t four[4] = {};
  ASSERT_EQ(rle_fread(state, four, 4, 1, stream.file), 1u);
  EXPECT_EQ(Bytes(four, four + 4), (Bytes{1, 2, 3, 4}));
  EXPECT_GE(state.buffer.size(), 4u * kRlePacketMaxElements);
  // The whole run of 128 four-byte elements, 512 bytes, is parked. Length keeps the packet's full
  // size while elements remain, although one has already been handed out.
  EXPECT_EQ(state.length, 4 * kRlePacketMaxElements);
}

TEST(StdFread, ReadsElementsAndIgnoresState) {
  TempStream stream({1, 2, 3, 4, 5});
  ASSERT_NE(stream.file, nullptr);
  RleState state;
  // A leftover value that would matter to the run-length reader. The plain reader takes the state
  // only to share the same signature and must leave it as it is.
  state.length = 3;
  std::uint8_t out[6] = {};
  // Five bytes make two whole elements of two. The odd byte is not counted, and the next line
  // compares only four bytes because C leaves the content of a partly read element open.
  EXPECT_EQ(std_fread(state, out, 2, 3, stream.file), 2u);
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(state.length, 3);
  EXPECT_TRUE(state.buffer.empty());
}
