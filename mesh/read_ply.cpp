/*
 * Reads a PLY mesh, ASCII or binary of either byte order, in two stages. parseHeader fills a
 * PlyHeader with the elements in file order and notes which properties hold the coordinates and
 * the face indices. readPly then sets up one PlyReader and calls readElement for the elements in
 * that same order, since an item is found only by consuming what stands before it. Binary vertices
 * of fixed size and binary faces with a lone index list take faster paths; the rest goes value by
 * value through readValue. Failures return false with a message in error.
 */
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "mesh/read_formats.h"
#include "mesh/read_text.h"

// A lower bound, used to test counts and list lengths against the bytes left. Those tests add one
// byte, because the last value may lack its separator.
constexpr size_t kShortestAsciiValue = 2; // a digit and a separator
// Marks an index not found yet; it serves for elements as well as for properties.
constexpr int kNoProperty = -1;
constexpr int kCoordinateCount = 3;
// The place in this array is the k that also indexes coordinateProperty and xyz, so the order must
// stay x, y, z.
constexpr const char* kCoordinateNames[kCoordinateCount] = {"x", "y", "z"};

enum class PlyEncoding { kAscii, kLittleEndian, kBigEndian };

// A new type needs a case in sizeOfType and loadBinary, an entry in kTypeNames, and a mention in
// isIntegerType if it is a real type.
enum class PlyType { kInt8, kUint8, kInt16, kUint16, kInt32, kUint32, kFloat32, kFloat64 };

// One spelling of a type. findType compares the whole name, and case counts.
struct PlyTypeName {
  const char* name;
  PlyType type;
};

// Both spellings of the format's types.
constexpr PlyTypeName kTypeNames[] = {
    {"char", PlyType::kInt8},     {"int8", PlyType::kInt8},       {"uchar", PlyType::kUint8},
    {"uint8", PlyType::kUint8},   {"short", PlyType::kInt16},     {"int16", PlyType::kInt16},
    {"ushort", PlyType::kUint16}, {"uint16", PlyType::kUint16},   {"int", PlyType::kInt32},
    {"int32", PlyType::kInt32},   {"uint", PlyType::kUint32},     {"uint32", PlyType::kUint32},
    {"float", PlyType::kFloat32}, {"float32", PlyType::kFloat32}, {"double", PlyType::kFloat64},
    {"float64", PlyType::kFloat64},
};

// In the data a list is a length of countType followed by that many values of type. A list with a
// uchar length and int items that holds 3 corners takes 1 + 3 * 4 = 13 bytes in binary.
struct PlyProperty {
  std::string name;
  PlyType type = PlyType::kFloat32;       // of the value, or of a list's items
  bool isList = false;
  PlyType countType = PlyType::kUint8;    // of a list's length
};

// The properties keep the header's order, which is also the order of the values within an item;
// the readers depend on it.
struct PlyElement {
  std::string name;
  long long count = 0;
  std::vector<PlyProperty> properties;
};

// The header: encoding and elements in file order, and where the data starts.
struct PlyHeader {
  PlyEncoding encoding = PlyEncoding::kAscii;
  std::vector<PlyElement> elements;
  // Offset from the start of the file to the first byte after the end_header line.
  size_t dataOffset = 0;
  // Positions in elements. The vertex one is set in any accepted header; the face one stays at
  // kNoProperty when the file has no faces.
  int vertexElement = kNoProperty;
  int faceElement = kNoProperty;
  // Positions in the vertex element's properties, all three set once the header is accepted.
  int coordinateProperty[kCoordinateCount] = {kNoProperty, kNoProperty, kNoProperty};
  int indexProperty = kNoProperty;   // the face list of vertex indices
};

static size_t sizeOfType(PlyType type) {
  switch (type) {
    case PlyType::kInt8: case PlyType::kUint8: return 1;
    case PlyType::kInt16: case PlyType::kUint16: return 2;
    case PlyType::kInt32: case PlyType::kUint32: case PlyType::kFloat32: return 4;
    case PlyType::kFloat64: return 8;
  }
  return 0;
}

// List lengths and face indices must be of such a type. The test names only the real types, so a
// type added to the enum counts as an integer unless it is listed here.
static bool isIntegerType(PlyType type) { return type != PlyType::kFloat32 && type != PlyType::kFloat64; }

static bool findType(std::string_view name, PlyType& type) {
  for (const PlyTypeName& entry : kTypeNames) {
    if (name == entry.name) {
      type = entry.type;
      return true;
    }
  }
  return false;
}

static const char* describeEncoding(PlyEncoding encoding) {
  return encoding == PlyEncoding::kAscii ? "ASCII PLY" : "binary PLY";
}

static std::string headerPrefix(const std::string& name) { return "mesh: " + name + ": PLY: "; }

// Returns false so that a caller can report and leave in one statement. The line number comes from
// the cursor, so call it before moving on to the next line.
static bool failHeader(const std::string& name, const TextCursor& cursor, const std::string& what,
                       std::string& error) {
  error = headerPrefix(name) + "header " + describeLine(cursor) + ": " + what;
  return false;
}

// Parses a property line whose keyword has been read: a type and a name, or "list", a length type,
// an item type and a name. The property joins the element only after its name has been read, so a
// failed line adds nothing.
static bool parseProperty(const std::string& name, TextCursor& cursor, PlyElement& element,
                          std::string& error) {
  PlyProperty property;
  std::string_view typeName = readLineToken(cursor);
  if (typeName == "list") {
    property.isList = true;
    const std::string_view countName = readLineToken(cursor);
    if (!findType(countName, property.countType) || !isIntegerType(property.countType)) {
      return failHeader(name, cursor, "list length type " + quoteToken(countName) + " is not an integer type",
                        error);
    }
    // The item type follows the length type, and from here on it is handled like the type of a
    // single value.
    typeName = readLineToken(cursor);
  }
  if (!findType(typeName, property.type)) {
    return failHeader(name, cursor, "unknown property type " + quoteToken(typeName), error);
  }
  const std::string_view propertyName = readLineToken(cursor);
  if (propertyName.empty()) return failHeader(name, cursor, "property without a name", error);
  property.name = std::string(propertyName);
  element.properties.push_back(property);
  return true;
}

// Finds the vertex coordinates and the face indices among the properties.
static bool locateMeshProperties(const std::string& name, PlyHeader& header, std::string& error) {
  for (size_t e = 0; e < header.elements.size(); ++e) {
    const PlyElement& element = header.elements[e];
    // The header field to fill for this element, or null for one the mesh does not use. Such an
    // element stays in the list, because its data must still be passed over.
    int* slot = element.name == "vertex" ? &header.vertexElement
                : element.name == "face" ? &header.faceElement
                                         : nullptr;
    if (slot == nullptr) continue;
    // The field holds a single index, so a second element of the same name would silently replace
    // the first.
    if (*slot != kNoProperty) {
      error = headerPrefix(name) + "two \"" + element.name + "\" elements";
      return false;
    }
    *slot = static_cast<int>(e);
  }
  if (header.vertexElement == kNoProperty) {
    error = headerPrefix(name) + "no \"vertex\" element";
    return false;
  }
  const PlyElement& vertex = header.elements[header.vertexElement];
  for (int k = 0; k < kCoordinateCount; ++k) {
    for (size_t p = 0; p < vertex.properties.size(); ++p) {
      // A list named x is no coordinate. If a name occurs twice, the last single-valued property
      // wins.
      if (vertex.properties[p].name == kCoordinateNames[k] && !vertex.properties[p].isList) {
        header.coordinateProperty[k] = static_cast<int>(p);
      }
    }
    if (header.coordinateProperty[k] == kNoProperty) {
      error = headerPrefix(name) + "the vertex element has no property " + kCoordinateNames[k];
      return false;
    }
  }
  // A file with vertices alone is accepted, and indexProperty then stays unset.
  if (header.faceElement == kNoProperty) return true;
  const PlyElement& face = header.elements[header.faceElement];
  for (size_t p = 0; p < face.properties.size(); ++p) {
    const PlyProperty& property = face.properties[p];
    if (property.isList && (property.name == "vertex_indices" || property.name == "vertex_index")) {
      // With integer indices the readers can cast a checked value to int without cutting off a
      // fraction.
      if (!isIntegerType(property.type)) {
        error = headerPrefix(name) + "face indices of a real type";
        return false;
      }
      header.indexProperty = static_cast<int>(p);
    }
  }
  if (header.indexProperty == kNoProperty) {
    error = headerPrefix(name) + "the face element has no list \"vertex_indices\"";
    return false;
  }
  return true;
}

// Works line by line: the first token picks the action and skipLine drops the rest, so comments
// and blank lines pass without handling of their own. The "ply" line must come first and the
// properties after their element, while the format line may stand anywhere before end_header.
static bool parseHeader(const std::string& name, const char* data, size_t size, int maxVertexCount,
                        PlyHeader& header, std::string& error) {
  TextCursor cursor = makeTextCursor(data, size, '\0');
  if (readLineToken(cursor) != "ply" || !reachLineEnd(cursor)) {
    error = "mesh: " + name + ": PLY: the file does not start with \"ply\"";
    return false;
  }
  skipLine(cursor);
  bool formatSeen = false;
  for (;;) {
    // Needed to end the loop: at the end of the data the keyword would be empty, which is accepted
    // below as a blank line, and the loop would never stop.
    if (cursor.at == cursor.end) {
      error = headerPrefix(name) + "the header has no \"end_header\" line";
      return false;
    }
    const std::string_view keyword = readLineToken(cursor);
    if (keyword == "end_header") {
      // Binary data begins right after this line, so dataOffset is right only if the cursor stops
      // just behind the line break. Other text on the line is refused.
      if (!reachLineEnd(cursor)) return failHeader(name, cursor, "text after end_header", error);
      skipLine(cursor);
      break;
    }
    if (keyword == "format") {
      const std::string_view encoding = readLineToken(cursor);
      if (encoding == "ascii") {
        header.encoding = PlyEncoding::kAscii;
      } else if (encoding == "binary_little_endian") {
        header.encoding = PlyEncoding::kLittleEndian;
      } else if (encoding == "binary_big_endian") {
        header.encoding = PlyEncoding::kBigEndian;
      } else {
        return failHeader(name, cursor, "unknown format " + quoteToken(encoding), error);
      }
      formatSeen = true;
    } else if (keyword == "element") {
      PlyElement element;
      element.name = std::string(readLineToken(cursor));
      const std::string_view countToken = readLineToken(cursor);
      if (!parseInteger(countToken, element.count) || element.count < 0) {
        return failHeader(name, cursor,
                          "element " + quoteToken(element.name) + " count " + quoteToken(countToken) +
                              " is not a count",
                          error);
      }
      // Refused while still in the header, before any memory is taken for vertices. It also makes
      // every valid vertex index fit in int.
      if (element.name == "vertex" && element.count > maxVertexCount) {
        error = headerPrefix(name) + std::to_string(element.count) + " vertices, more than the limit of " +
                std::to_string(maxVertexCount);
        return false;
      }
      header.elements.push_back(element);
    } else if (keyword == "property") {
      // A property belongs to the element declared last, so there has to be one before back() is
      // called.
      if (header.elements.empty()) return failHeader(name, cursor, "property before any element", error);
      if (!parseProperty(name, cursor, header.elements.back(), error)) return false;
    } else if (keyword != "comment" && keyword != "obj_info" && !keyword.empty()) {
      return failHeader(name, cursor, "unknown keyword " + quoteToken(keyword), error);
    }
    skipLine(cursor);
  }
  if (!formatSeen) {
    error = headerPrefix(name) + "the header has no \"format\" line";
    return false;
  }
  header.dataOffset = static_cast<size_t>(cursor.at - data);
  return locateMeshProperties(name, header, error);
}

// The fewest bytes one item of `element` takes: every list empty.
static size_t measureShortestItem(const PlyElement& element, PlyEncoding encoding) {
  // A binary vertex of three floats counts as 12 bytes, and a binary face with a uchar length as
  // 1, whatever its item type. In ASCII each property counts as 2, a list by its length alone.
  size_t bytes = 0;
  for (const PlyProperty& property : element.properties) {
    if (encoding == PlyEncoding::kAscii) {
      bytes += kShortestAsciiValue;
    } else {
      bytes += sizeOfType(property.isList ? property.countType : property.type);
    }
  }
  // An element without properties would give 0, and readElement divides by the result.
  return bytes > 0 ? bytes : 1;
}

// Reading the data of either encoding, one element after another.
struct PlyReader {
  // The pointers are borrowed: they refer to the arguments and locals of readPly, which outlive
  // the reader.
  const std::string* name = nullptr;
  const PlyHeader* header = nullptr;
  const char* data = nullptr;
  size_t size = 0;
  // Only one of at and text advances, depending on the encoding, though readPly sets both to the
  // first data byte. at never passes size, so size - at cannot wrap around.
  size_t at = 0;       // binary: offset of the next byte
  TextCursor text;     // ASCII: the next token
  bool swapBytes = false;
  std::string* error = nullptr;
};

// Needs name and header to be set; the encoding is part of the message from here on because the
// header has been read.
static std::string dataPrefix(const PlyReader& reader) {
  return "mesh: " + *reader.name + ": " + describeEncoding(reader.header->encoding) + ": ";
}

// item counts from 0 within its element. ASCII data is located by line, while binary data, which
// has no lines, is located by the byte where the file ends.
static bool failCut(PlyReader& reader, const PlyElement& element, long long item) {
  if (reader.header->encoding == PlyEncoding::kAscii) {
    *reader.error = dataPrefix(reader) + element.name + " " + std::to_string(item) +
                    " is cut off at the end of the file (" + describeLine(reader.text) + ")";
  } else {
    *reader.error = dataPrefix(reader) + element.name + " " + std::to_string(item) +
                    " is cut off at byte " + std::to_string(reader.size);
  }
  return false;
}

// Copies the bytes because a value may start at any address, where reading through a T pointer
// could break alignment rules. To swap, each byte changes places with its mirror: of 4 bytes, 0
// with 3 and 1 with 2. A single byte stays as it is.
template <typename T>
static T loadValue(const char* bytes, bool swapBytes) {
  unsigned char raw[sizeof(T)];
  std::memcpy(raw, bytes, sizeof(T));
  if (swapBytes) {
    for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(raw[i], raw[sizeof(T) - 1 - i]);
  }
  T value;
  std::memcpy(&value, raw, sizeof(T));
  return value;
}

// Gives callers one type to handle. A double has 53 bits of precision, so 32-bit integers and
// floats keep their exact value.
static double loadBinary(const char* bytes, PlyType type, bool swapBytes) {
  switch (type) {
    case PlyType::kInt8: return loadValue<std::int8_t>(bytes, swapBytes);
    case PlyType::kUint8: return loadValue<std::uint8_t>(bytes, swapBytes);
    case PlyType::kInt16: return loadValue<std::int16_t>(bytes, swapBytes);
    case PlyType::kUint16: return loadValue<std::uint16_t>(bytes, swapBytes);
    case PlyType::kInt32: return loadValue<std::int32_t>(bytes, swapBytes);
    case PlyType::kUint32: return loadValue<std::uint32_t>(bytes, swapBytes);
    case PlyType::kFloat32: return loadValue<float>(bytes, swapBytes);
    case PlyType::kFloat64: return loadValue<double>(bytes, swapBytes);
  }
  return 0.0;
}

// Reads one value of `type` as a double (every integer type fits exactly).
// False at the end of the data or on a token that is not a number.
static bool readValue(PlyReader& reader, const PlyElement& element, long long item,
                      const PlyProperty& property, PlyType type, double& value) {
  // The end is tested before the load, and at moves only after a value has been read.
  if (reader.header->encoding != PlyEncoding::kAscii) {
    const size_t bytes = sizeOfType(type);
    if (reader.size - reader.at < bytes) return failCut(reader, element, item);
    value = loadBinary(reader.data + reader.at, type, reader.swapBytes);
    reader.at += bytes;
    return true;
  }
  const std::string_view token = readToken(reader.text);
  if (token.empty()) return failCut(reader, element, item);
  bool parsed = false;
  // The type in the header picks the parser, and with it the wording of the error below.
  if (isIntegerType(type)) {
    long long integer = 0;
    parsed = parseInteger(token, integer);
    value = static_cast<double>(integer);
  } else {
    parsed = parseReal(token, value);
  }
  if (!parsed) {
    *reader.error = dataPrefix(reader) + describeLine(reader.text) + ": " + element.name + " " +
                    std::to_string(item) + " " + property.name + ": " + quoteToken(token) +
                    " is not " + (isIntegerType(type) ? "an integer" : "a number");
  }
  return parsed;
}

// Reads a list's length, refusing one that is negative or longer than the
// bytes left can hold.
static bool readListLength(PlyReader& reader, const PlyElement& element, long long item,
                           const PlyProperty& property, long long& length) {
  double value = 0.0;
  if (!readValue(reader, element, item, property, property.countType, value)) return false;
  // The ASCII branch below adds a byte for the missing last separator: "0 1 2" leaves 5 bytes, and
  // (5 + 1) / 2 = 3 lets a length of 3 pass. In binary the items have a fixed size and need no
  // such allowance.
  const size_t itemBytes = reader.header->encoding == PlyEncoding::kAscii
                               ? kShortestAsciiValue
                               : sizeOfType(property.type);
  const size_t left = reader.header->encoding == PlyEncoding::kAscii
                          ? static_cast<size_t>(reader.text.end - reader.text.at) + 1
                          : reader.size - reader.at;
  if (value < 0 || value > static_cast<double>(left / itemBytes)) {
    // A length too large for the bytes left is reported as a cut file; a negative one is a bad
    // value and gets its own message.
    if (value >= 0) return failCut(reader, element, item);
    *reader.error = dataPrefix(reader) + element.name + " " + std::to_string(item) + " " +
                    property.name + ": list length " + std::to_string(static_cast<long long>(value)) +
                    " is not a length";
    return false;
  }
  length = static_cast<long long>(value);
  return true;
}

// The fast path of the common binary vertex: fixed-size properties only.
static bool readFixedVertices(PlyReader& reader, const PlyElement& element, MeshSource& source) {
  // Each offset is the sum of the sizes before it: float x, y, z and then uchar red give 0, 4, 8,
  // 12 and a stride of 13. The stride cannot be 0, as the header check has found three
  // coordinates.
  size_t stride = 0;
  std::vector<size_t> offsets;
  for (const PlyProperty& property : element.properties) {
    offsets.push_back(stride);
    stride += sizeOfType(property.type);
  }
  const PlyHeader& header = *reader.header;
  const size_t available = (reader.size - reader.at) / stride;
  // available counts whole items, so taken as an index from 0 it names the first one that is cut
  // off.
  if (available < static_cast<size_t>(element.count)) return failCut(reader, element, static_cast<long long>(available));
  source.positions.resize(static_cast<size_t>(element.count));
  // Looked up once before the loop, as offsets and types are the same for each vertex.
  size_t coordinateOffset[kCoordinateCount];
  PlyType coordinateType[kCoordinateCount];
  for (int k = 0; k < kCoordinateCount; ++k) {
    coordinateOffset[k] = offsets[header.coordinateProperty[k]];
    coordinateType[k] = element.properties[header.coordinateProperty[k]].type;
  }
  // The whole block was compared with the file size above, so the loop needs no end test per
  // vertex.
  const char* item = reader.data + reader.at;
  for (Vec3d& p : source.positions) {
    p.x = loadBinary(item + coordinateOffset[0], coordinateType[0], reader.swapBytes);
    p.y = loadBinary(item + coordinateOffset[1], coordinateType[1], reader.swapBytes);
    p.z = loadBinary(item + coordinateOffset[2], coordinateType[2], reader.swapBytes);
    item += stride;
  }
  reader.at += stride * static_cast<size_t>(element.count);
  return true;
}

// The fast path of the common binary face: the index list alone.
static bool readIndexOnlyFaces(PlyReader& reader, const PlyElement& element, long long vertexCount,
                               MeshSource& source) {
  // readElement comes here only when the face element has a single property, and
  // locateMeshProperties has required an index list among them, so property 0 is that list.
  const PlyProperty& property = element.properties[0];
  const size_t countBytes = sizeOfType(property.countType);
  const size_t indexBytes = sizeOfType(property.type);
  // As many triangles as the bytes left could hold, at most one per face.
  const size_t triangleBytes = countBytes + kCoordinateCount * indexBytes;
  // With a uchar length and int indices a triangle takes 1 + 3 * 4 = 13 bytes, so 1000 bytes left
  // reserve room for at most 76 triangles, however many faces are declared.
  const size_t fitting = (reader.size - reader.at) / triangleBytes;
  source.triangles.reserve(kCoordinateCount * std::min(fitting, static_cast<size_t>(element.count)));
  IntArray corners;
  for (long long item = 0; item < element.count; ++item) {
    if (reader.size - reader.at < countBytes) return failCut(reader, element, item);
    const double length = loadBinary(reader.data + reader.at, property.countType, reader.swapBytes);
    reader.at += countBytes;
    if (length < 0) {
      *reader.error = dataPrefix(reader) + element.name + " " + std::to_string(item) + " " + property.name +
                      ": list length " + std::to_string(static_cast<long long>(length)) + " is not a length";
      return false;
    }
    // This one test covers all indices of the face, so the loop below reads without looking for
    // the end. A length of 0 passes and hands addFace no corners.
    if (length > static_cast<double>((reader.size - reader.at) / indexBytes)) return failCut(reader, element, item);
    const int cornerCount = static_cast<int>(length);
    corners.resize(static_cast<size_t>(cornerCount));
    for (int k = 0; k < cornerCount; ++k) {
      const double value = loadBinary(reader.data + reader.at, property.type, reader.swapBytes);
      reader.at += indexBytes;
      // Compared while still a double, because a uint index such as 4294967295 would not fit the
      // int it is cast to afterwards.
      if (value < 0 || value >= static_cast<double>(vertexCount)) {
        *reader.error = dataPrefix(reader) + "face " + std::to_string(item) + " corner " + std::to_string(k) +
                        ": index " + std::to_string(static_cast<long long>(value)) +
                        (vertexCount == 0 ? " but the file has no vertices"
                                          : " outside 0.." + std::to_string(vertexCount - 1));
        return false;
      }
      corners[k] = static_cast<int>(value);
    }
    addFace(source, corners.data(), cornerCount);
  }
  return true;
}

// A list lets the items differ in size, which rules out the fixed offsets of readFixedVertices.
static bool hasList(const PlyElement& element) {
  for (const PlyProperty& property : element.properties) {
    if (property.isList) return true;
  }
  return false;
}

// Reads (or, for elements that are neither vertices nor faces, passes over)
// every item of element `e`.
static bool readElement(PlyReader& reader, int e, MeshSource& source) {
  const PlyHeader& header = *reader.header;
  const PlyElement& element = header.elements[e];
  const bool isVertex = e == header.vertexElement;
  const bool isFace = e == header.faceElement;
  const bool ascii = header.encoding == PlyEncoding::kAscii;
  const size_t left = ascii ? static_cast<size_t>(reader.text.end - reader.text.at) : reader.size - reader.at;
  // The last ASCII value needs no separator after it.
  const size_t usable = ascii ? left + 1 : left;
  // Stops a false count before memory is reserved for it. With 30 bytes left and binary vertices
  // of 12 bytes, 30 / 12 allows 2 items and a count of 3 is refused. Lists are taken as empty
  // here, so their real lengths are checked again as they are read.
  if (static_cast<unsigned long long>(element.count) > usable / measureShortestItem(element, header.encoding)) {
    *reader.error = dataPrefix(reader) + "the header declares " + std::to_string(element.count) + " " +
                    element.name + " items, more than the " + std::to_string(left) +
                    " bytes after it can hold";
    return false;
  }
  if (isVertex && header.encoding != PlyEncoding::kAscii && !hasList(element)) {
    return readFixedVertices(reader, element, source);
  }
  if (isVertex) source.positions.reserve(static_cast<size_t>(element.count));
  // Taken from the header and not from source.positions, because the faces may stand before the
  // vertices in the file.
  const long long vertexCount = header.elements[header.vertexElement].count;
  if (isFace && !ascii && element.properties.size() == 1) {
    return readIndexOnlyFaces(reader, element, vertexCount, source);
  }
  IntArray corners;
  for (long long item = 0; item < element.count; ++item) {
    double xyz[kCoordinateCount] = {0.0, 0.0, 0.0};
    for (size_t p = 0; p < element.properties.size(); ++p) {
      const PlyProperty& property = element.properties[p];
      if (!property.isList) {
        double value = 0.0;
        if (!readValue(reader, element, item, property, property.type, value)) return false;
        for (int k = 0; k < kCoordinateCount; ++k) {
          // Matching by property index lets the coordinates come in any order, with other
          // properties between them; those values are read and dropped.
          if (isVertex && static_cast<int>(p) == header.coordinateProperty[k]) xyz[k] = value;
        }
        continue;
      }
      long long length = 0;
      if (!readListLength(reader, element, item, property, length)) return false;
      const bool isIndexList = isFace && static_cast<int>(p) == header.indexProperty;
      if (isIndexList) corners.clear();
      for (long long k = 0; k < length; ++k) {
        double value = 0.0;
        if (!readValue(reader, element, item, property, property.type, value)) return false;
        // The values of other lists still have to be consumed, since the next property starts
        // after them.
        if (!isIndexList) continue;
        if (value < 0 || value >= static_cast<double>(vertexCount)) {
          *reader.error = dataPrefix(reader) + "face " + std::to_string(item) + " corner " +
                          std::to_string(k) + ": index " + std::to_string(static_cast<long long>(value)) +
                          (vertexCount == 0 ? " but the file has no vertices"
                                            : " outside 0.." + std::to_string(vertexCount - 1));
          return false;
        }
        corners.push_back(static_cast<int>(value));
      }
      // Called as soon as the list is complete, so properties that follow it in the same face do
      // not matter. The corner count is not tested here.
      if (isIndexList) addFace(source, corners.data(), static_cast<int>(corners.size()));
    }
    if (isVertex) source.positions.push_back(Vec3d{xyz[0], xyz[1], xyz[2]});
  }
  return true;
}

// The header has to be parsed before the reader is set up, as it supplies the data offset and the
// encoding. Faces use the file's own vertex numbers, which presumes that source.positions is empty
// on entry. A failure in the data may leave part of the mesh in source.
bool readPly(const std::string& name, const char* data, size_t size, int maxVertexCount,
             MeshSource& source, std::string& error) {
  PlyHeader header;
  if (!parseHeader(name, data, size, maxVertexCount, header, error)) return false;
  PlyReader reader;
  reader.name = &name;
  reader.header = &header;
  reader.data = data;
  reader.size = size;
  reader.at = header.dataOffset;
  reader.text = makeTextCursor(data + header.dataOffset, size - header.dataOffset, '\0');
  reader.text.line = 1;
  for (const char* c = data; c < data + header.dataOffset; ++c) reader.text.line += *c == '\n';
  const bool bigEndianHost = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
  // Bytes are swapped when file and host differ in order. On a little-endian host a big-endian
  // file gives true != false, so it swaps; a little-endian file gives false != false and is read
  // as it is.
  reader.swapBytes = header.encoding != PlyEncoding::kAscii &&
                     (header.encoding == PlyEncoding::kBigEndian) != bigEndianHost;
  reader.error = &error;
  for (size_t e = 0; e < header.elements.size(); ++e) {
    if (!readElement(reader, static_cast<int>(e), source)) return false;
  }
  return true;
}
