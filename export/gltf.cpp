/*
 * Turns a morph mesh into a glTF asset in memory and puts it on disk as a single binary file or as
 * JSON plus a buffer file. The extension and the mesh are checked first, then the key times, and
 * only then is the model built, so a refused export touches no file. Every array goes into buffer
 * 0 through one accessor helper, and the mesh, node and animation refer to the accessors by index.
 * The files are written to a staging folder, checked for completeness and then renamed into place.
 */
#include "export/gltf.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include "core/staged_output.h"
#include "export/morph_parameter.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kBinaryExtension = ".glb";
constexpr const char* kTextExtension = ".gltf";
constexpr const char* kBufferExtension = ".bin";
constexpr const char* kTargetNamesKey = "targetNames";
constexpr int kVec3Components = 3;
constexpr std::size_t kGlbHeaderSize = 12;
constexpr std::size_t kGlbLengthOffset = 8;
constexpr std::uint32_t kGlbMagic = 0x46546C67; // "glTF", little-endian

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char above 127 can be.
std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A file name as a relative URI: characters outside the unreserved set
// are percent-encoded.
std::string encodeUriName(const std::string& name) {
  static const char kHexDigits[] = "0123456789ABCDEF";
  std::string uri;
  for (char c : name) {
    // Unsigned, so that the shift below gives a digit index from 0 to 15. A space, byte 0x20,
    // becomes "%20", and a UTF-8 character is encoded byte by byte.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
      uri += c;
    } else {
      uri += '%';
      uri += kHexDigits[byte >> 4];
      uri += kHexDigits[byte & 0xF];
    }
  }
  return uri;
}

template <typename T>
void appendBytes(std::vector<unsigned char>& bytes, const std::vector<T>& values) {
  // Copies the values as they lie in memory. glTF buffers are little-endian, so this relies on a
  // little-endian host.
  const auto* first = reinterpret_cast<const unsigned char*>(values.data());
  bytes.insert(bytes.end(), first, first + values.size() * sizeof(T));
}

std::vector<float> toFloats(const Vec3dArray& points) {
  std::vector<float> values;
  values.reserve(points.size() * kVec3Components);
  for (const Vec3d& p : points) {
    values.push_back(static_cast<float>(p.x));
    values.push_back(static_cast<float>(p.y));
    values.push_back(static_cast<float>(p.z));
  }
  return values;
}

// Smallest and largest value of each of `components` interleaved columns.
void findBounds(const std::vector<float>& values, int components, std::vector<double>& low,
                std::vector<double>& high) {
  // The infinities make the first value of a column replace both bounds; with no values they
  // remain as they are.
  low.assign(components, std::numeric_limits<double>::infinity());
  high.assign(components, -std::numeric_limits<double>::infinity());
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The column of value i: with 3 components, value 4 is the y of the second point.
    const std::size_t c = i % static_cast<std::size_t>(components);
    low[c] = std::min(low[c], static_cast<double>(values[i]));
    high[c] = std::max(high[c], static_cast<double>(values[i]));
  }
}

// Appends `values` to buffer 0 as a view of its own and returns the index
// of an accessor over it. Bounds are written for `withBounds`.
template <typename T>
int addAccessor(tinygltf::Model& model, const std::vector<T>& values, int type, int componentType,
                int viewTarget, bool withBounds) {
  // Buffer 0 must exist already. The offset is read before the bytes are appended, so it marks
  // where this view starts. The element types used here are float and 32-bit unsigned, 4 bytes
  // each, which keeps each offset a multiple of 4, as glTF demands of accessors over such
  // components.
  std::vector<unsigned char>& bytes = model.buffers[0].data;
  tinygltf::BufferView view;
  view.buffer = 0;
  view.byteOffset = bytes.size();
  view.byteLength = values.size() * sizeof(T);
  view.target = viewTarget;
  appendBytes(bytes, values);
  model.bufferViews.push_back(view);

  const int components = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(type));
  tinygltf::Accessor accessor;
  accessor.bufferView = static_cast<int>(model.bufferViews.size()) - 1;
  accessor.componentType = componentType;
  accessor.type = type;
  // Counts elements, not numbers: 12 floats of type VEC3 are 4 elements.
  accessor.count = values.size() / static_cast<std::size_t>(components);
  if (withBounds) {
    // Bounds are taken from the stored floats and not from the original doubles, so that they
    // match the data in the buffer exactly. The copy is exact because bounds are requested for
    // float data only.
    std::vector<float> floats(values.begin(), values.end());
    findBounds(floats, components, accessor.minValues, accessor.maxValues);
  }
  model.accessors.push_back(accessor);
  return static_cast<int>(model.accessors.size()) - 1;
}

int addVec3Accessor(tinygltf::Model& model, const Vec3dArray& points, bool withBounds) {
  return addAccessor(model, toFloats(points), TINYGLTF_TYPE_VEC3,
                     TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TARGET_ARRAY_BUFFER, withBounds);
}

// The animation's key frames in float seconds; false with a message when
// two of them round to the same float.
bool computeKeySeconds(const std::string& path, const MorphMesh& mesh, double duration,
                       std::vector<float>& seconds, std::string& error) {
  // Break times 0, 0.5 and 1 with a duration of 2 give keys at 0, 1 and 2 seconds. glTF requires
  // the keys of a sampler to increase strictly, so breaks that are distinct as doubles can still
  // be refused here. The negated comparison also refuses a NaN.
  seconds.clear();
  for (std::size_t k = 0; k < mesh.breakTimes.size(); ++k) {
    seconds.push_back(static_cast<float>(mesh.breakTimes[k] * duration));
    if (k > 0 && !(seconds[k] > seconds[k - 1])) {
      error = path + ": key times " + formatMorphParameter(mesh.breakTimes[k - 1]) + " and " +
              formatMorphParameter(mesh.breakTimes[k]) +
              " fall together in the animation's float seconds";
      return false;
    }
  }
  return true;
}

// Expects one more break time than targets, as target j runs from break j to break j + 1, and one
// key second per break. The indices 0 used for buffer, mesh, node, scene and sampler hold because
// the model comes in empty and receives one of each.
void buildModel(const MorphMesh& mesh, const std::vector<float>& keySeconds,
                const GltfSettings& settings, tinygltf::Model& model) {
  model.asset.version = "2.0";
  model.asset.generator = settings.generator;
  model.buffers.emplace_back();

  tinygltf::Primitive primitive;
  primitive.mode = TINYGLTF_MODE_TRIANGLES;
  // glTF requires bounds on POSITION accessors, those of morph targets included; the normals go
  // without.
  primitive.attributes["POSITION"] = addVec3Accessor(model, mesh.positions, true);
  primitive.attributes["NORMAL"] = addVec3Accessor(model, mesh.normals, false);
  tinygltf::Value::Array targetNames;
  for (std::size_t j = 0; j < mesh.targets.size(); ++j) {
    const MorphTarget& target = mesh.targets[j];
    std::map<std::string, int> attributes;
    attributes["POSITION"] = addVec3Accessor(model, target.positionDeltas, true);
    attributes["NORMAL"] = addVec3Accessor(model, target.normalDeltas, false);
    primitive.targets.push_back(attributes);
    targetNames.emplace_back("t " + formatMorphParameter(mesh.breakTimes[j]) + " to " +
                             formatMorphParameter(mesh.breakTimes[j + 1]));
  }
  // The conversion from int expects indices of 0 or more; a negative one would wrap to a huge
  // vertex number.
  const std::vector<std::uint32_t> indices(mesh.triangles.begin(), mesh.triangles.end());
  primitive.indices = addAccessor(model, indices, TINYGLTF_TYPE_SCALAR,
                                  TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                                  TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER, false);

  tinygltf::Mesh gltfMesh;
  gltfMesh.name = kSurfaceName;
  gltfMesh.primitives.push_back(primitive);
  // With all weights 0 a viewer that does not play the animation shows the surface at the first
  // break.
  gltfMesh.weights.assign(mesh.targets.size(), 0.0);
  tinygltf::Value::Object extras;
  extras[kTargetNamesKey] = tinygltf::Value(targetNames);
  gltfMesh.extras = tinygltf::Value(extras);
  model.meshes.push_back(gltfMesh);

  tinygltf::Node node;
  node.name = kSurfaceName;
  node.mesh = 0;
  model.nodes.push_back(node);
  tinygltf::Scene scene;
  scene.nodes.push_back(0);
  model.scenes.push_back(scene);
  model.defaultScene = 0;

  // At break k the first k targets are complete and the rest not begun.
  std::vector<float> weights;
  // One row of weights per key, one weight per target. Three breaks and two targets give the rows
  // 0 0, 1 0 and 1 1. Between keys k and k + 1 only the weight of target k changes, so the deltas
  // add up step by step.
  for (std::size_t k = 0; k < keySeconds.size(); ++k) {
    for (std::size_t j = 0; j < mesh.targets.size(); ++j) weights.push_back(j < k ? 1.0f : 0.0f);
  }
  tinygltf::AnimationSampler sampler;
  sampler.interpolation = "LINEAR";
  // Key times need bounds in glTF. The view target is 0 here and for the weights, because neither
  // is vertex attribute or index data.
  sampler.input = addAccessor(model, keySeconds, TINYGLTF_TYPE_SCALAR,
                              TINYGLTF_COMPONENT_TYPE_FLOAT, 0, true);
  sampler.output = addAccessor(model, weights, TINYGLTF_TYPE_SCALAR,
                               TINYGLTF_COMPONENT_TYPE_FLOAT, 0, false);
  tinygltf::AnimationChannel channel;
  channel.sampler = 0;
  channel.target_node = 0;
  channel.target_path = "weights";
  tinygltf::Animation animation;
  animation.name = kMorphAnimationName;
  animation.samplers.push_back(sampler);
  animation.channels.push_back(channel);
  model.animations.push_back(animation);
}

// A file that is missing or cannot be queried counts as empty, so the completeness checks need no
// error path of their own.
std::uintmax_t fileSize(const fs::path& path) {
  std::error_code failed;
  const std::uintmax_t size = fs::file_size(path, failed);
  return failed ? 0 : size;
}

// True when the binary file at `path` is as long as its header says.
bool isCompleteGlb(const fs::path& path) {
  // A GLB header is three 32-bit words: magic, version and total length. A file shorter than these
  // 12 bytes fails the read. The words are copied out with memcpy since the byte array need not be
  // aligned for them.
  std::ifstream in(path, std::ios::binary);
  unsigned char header[kGlbHeaderSize] = {};
  if (!in.read(reinterpret_cast<char*>(header), kGlbHeaderSize)) return false;
  std::uint32_t magic = 0;
  std::uint32_t length = 0;
  std::memcpy(&magic, header, sizeof magic);
  std::memcpy(&length, header + kGlbLengthOffset, sizeof length);
  return magic == kGlbMagic && fileSize(path) == length;
}

// Writes the model's files into a staging folder beside `path`, checks
// them and renames them into place. The staging folder is always removed.
bool writeModelFiles(const std::string& path, GltfFormat format, tinygltf::Model& model,
                     std::string& error) {
  const fs::path target(path);
  const std::string name = target.filename().string();
  std::error_code failed;
  // Checked before any staging, for a message clearer than that of a failed rename. When the query
  // itself fails the path counts as no folder, and later steps report the trouble.
  if (fs::is_directory(target, failed)) {
    error = path + ": cannot write: it is a folder";
    return false;
  }
  StagingFolder staging;
  std::string reason;
  if (!makeStagingFolder(path, MissingFolders::kRefuse, staging, reason)) {
    error = path + ": cannot write: " + reason;
    return false;
  }
  const fs::path temporaryMain = stagedPath(staging, name);
  const std::string bufferTarget = findGltfBufferPath(path);
  // The URI must be set before the writer runs, since it names the separate buffer file. For the
  // binary form it stays empty and the buffer goes into the file itself.
  if (format == GltfFormat::kText) {
    model.buffers[0].uri = encodeUriName(fs::path(bufferTarget).filename().string());
  }

  bool written = false;
  // An exception is turned into a message here so that control still reaches releaseStaging below.
  try {
    tinygltf::TinyGLTF writer;
    const bool text = format == GltfFormat::kText;
    // The flags are, in order: embed images, embed buffers, pretty-print and write binary. Text
    // output is therefore indented and keeps its buffer outside the JSON.
    written = writer.WriteGltfSceneToFile(&model, temporaryMain.string(), false, false, text, !text);
  } catch (const std::exception& thrown) {
    error = path + ": cannot write: " + thrown.what();
  }
  if (written) {
    // The writer's success is confirmed on disk: the binary file against the length in its header,
    // the text form by a non-empty main file and a buffer file of exactly the expected size.
    written = format == GltfFormat::kBinary
                  ? isCompleteGlb(temporaryMain)
                  : fileSize(temporaryMain) > 0 &&
                        fileSize(stagedPath(staging, model.buffers[0].uri)) ==
                            model.buffers[0].data.size();
    if (!written) error = path + ": writing the glTF file failed";
  } else if (error.empty()) {
    error = path + ": writing the glTF file failed";
  }
  // The buffer goes into place before the main file, so a newly placed .gltf does not point to a
  // buffer still in staging. It is staged under its encoded URI but placed under the plain name.
  if (written && format == GltfFormat::kText &&
      !placeStaged(staging, model.buffers[0].uri, bufferTarget, reason)) {
    error = bufferTarget + ": cannot write: " + reason;
    written = false;
  }
  if (written && !placeStaged(staging, name, path, reason)) {
    error = path + ": cannot write: " + reason;
    written = false;
    if (format == GltfFormat::kText) fs::remove(bufferTarget, failed);
  }
  releaseStaging(staging);
  return written;
}

}  // namespace

GltfFormat findGltfFormat(const std::string& path) {
  // "A.GLB" counts as binary. A name that is only ".glb" has no extension for std::filesystem and
  // ends as kUnknown.
  const std::string extension = lowerCase(fs::path(path).extension().string());
  if (extension == kBinaryExtension) return GltfFormat::kBinary;
  if (extension == kTextExtension) return GltfFormat::kText;
  return GltfFormat::kUnknown;
}

std::string findGltfBufferPath(const std::string& path) {
  // Only the last extension is replaced: "a.b.gltf" gives "a.b.bin".
  return fs::path(path).replace_extension(kBufferExtension).string();
}

bool writeMorphGltf(const std::string& path, const MorphMesh& mesh, const GltfSettings& settings,
                    std::string& error) {
  const GltfFormat format = findGltfFormat(path);
  if (format == GltfFormat::kUnknown) {
    error = path + ": the file name must end in .glb or .gltf";
    return false;
  }
  if (mesh.triangles.empty()) {
    error = path + ": the surface has no triangles to export";
    return false;
  }
  std::vector<float> keySeconds;
  if (!computeKeySeconds(path, mesh, settings.duration, keySeconds, error)) return false;
  tinygltf::Model model;
  buildModel(mesh, keySeconds, settings, model);
  return writeModelFiles(path, format, model, error);
}
