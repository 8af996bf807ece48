/*
 * Loads glTF exports through tinygltf and evaluates the morph stored in them, so that the tests
 * can compare the result with the viewer's surface. An animation time goes through sampleWeights
 * to one weight per target, computeMorphedVertices adds the weighted deltas to the base attribute,
 * and computeMorphedCorners spreads the positions over the triangle indices. Accessor data of the
 * wrong component type, or running past its buffer, comes back as an empty vector, while a bad
 * accessor, view or buffer index throws through at().
 */
#include "tests/export/gltf_reader.h"

#include <algorithm>
#include <cstring>

#include "export/gltf.h"

namespace {

// The bytes an accessor covers, assuming no byteStride (what the writer
// emits; a stride would show as a size mismatch in the tests).
template <typename T>
std::vector<T> readValues(const tinygltf::Model& model, int accessorIndex) {
  const tinygltf::Accessor& accessor = model.accessors.at(accessorIndex);
  const tinygltf::BufferView& view = model.bufferViews.at(accessor.bufferView);
  const tinygltf::Buffer& buffer = model.buffers.at(view.buffer);
  // Numbers per element, for example 3 for VEC3 and 1 for SCALAR, so 10 VEC3 elements yield 30
  // values.
  const std::size_t components =
      static_cast<std::size_t>(tinygltf::GetNumComponentsInType(accessor.type));
  std::vector<T> values(accessor.count * components);
  // The accessor's offset counts from the start of its view, and the view's from the start of the
  // buffer, so the two add up.
  const std::size_t begin = view.byteOffset + accessor.byteOffset;
  if (begin + values.size() * sizeof(T) > buffer.data.size()) return {};
  std::memcpy(values.data(), buffer.data.data() + begin, values.size() * sizeof(T));
  return values;
}

}  // namespace

bool readGltf(const std::string& path, tinygltf::Model& model, std::string& error) {
  tinygltf::TinyGLTF loader;
  std::string warning;
  // An unknown extension also goes to the text loader.
  const bool read = findGltfFormat(path) == GltfFormat::kBinary
                        ? loader.LoadBinaryFromFile(&model, &error, &warning, path)
                        : loader.LoadASCIIFromFile(&model, &error, &warning, path);
  // A file that loads with a warning still counts as a failure, with the warning as its message.
  if (read && !warning.empty()) error = warning;
  return read && warning.empty();
}

std::vector<float> readFloats(const tinygltf::Model& model, int accessor) {
  if (model.accessors.at(accessor).componentType != TINYGLTF_COMPONENT_TYPE_FLOAT) return {};
  return readValues<float>(model, accessor);
}

std::vector<std::uint32_t> readUints(const tinygltf::Model& model, int accessor) {
  if (model.accessors.at(accessor).componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) {
    return {};
  }
  return readValues<std::uint32_t>(model, accessor);
}

std::vector<double> sampleWeights(const tinygltf::Model& model, double seconds) {
  const tinygltf::Animation& animation = model.animations.at(0);
  const tinygltf::AnimationChannel& channel = animation.channels.at(0);
  const tinygltf::AnimationSampler& sampler = animation.samplers.at(channel.sampler);
  const std::vector<float> times = readFloats(model, sampler.input);
  const std::vector<float> outputs = readFloats(model, sampler.output);
  // The outputs hold one row of weights per key time: 6 values over 3 keys make rows of 2.
  const std::size_t width = outputs.size() / times.size();
  std::vector<double> weights(width);
  auto row = [&](std::size_t k, std::size_t j) { return static_cast<double>(outputs[k * width + j]); };
  if (seconds <= times.front()) {
    for (std::size_t j = 0; j < width; ++j) weights[j] = row(0, j);
    return weights;
  }
  if (seconds >= times.back()) {
    for (std::size_t j = 0; j < width; ++j) weights[j] = row(times.size() - 1, j);
    return weights;
  }
  // The first key after `seconds` ends the interval. With keys 0, 1.25 and 2.5, 0.625 s gives k =
  // 1 and s = 0.5, the even mix of rows 0 and 1.
  const std::size_t upper = static_cast<std::size_t>(
      std::upper_bound(times.begin(), times.end(), static_cast<float>(seconds)) - times.begin());
  // Rounding `seconds` to float can land on the last key, where upper_bound returns the end; the
  // cap keeps k on the last interval.
  const std::size_t k = std::min(upper, times.size() - 1);
  const double start = times[k - 1];
  const double s = (seconds - start) / (static_cast<double>(times[k]) - start);
  for (std::size_t j = 0; j < width; ++j) weights[j] = (1.0 - s) * row(k - 1, j) + s * row(k, j);
  return weights;
}

Vec3dArray computeMorphedVertices(const tinygltf::Model& model, const std::string& attribute,
                                  const std::vector<double>& weights) {
  const tinygltf::Primitive& primitive = model.meshes.at(0).primitives.at(0);
  const std::vector<float> base = readFloats(model, primitive.attributes.at(attribute));
  std::vector<double> values(base.begin(), base.end());
  for (std::size_t j = 0; j < primitive.targets.size() && j < weights.size(); ++j) {
    const std::vector<float> delta = readFloats(model, primitive.targets[j].at(attribute));
    if (delta.size() != values.size()) return {};
    for (std::size_t i = 0; i < values.size(); ++i) values[i] += weights[j] * delta[i];
  }
  Vec3dArray vertices;
  for (std::size_t at = 0; at + 2 < values.size(); at += 3) {
    vertices.push_back(Vec3d{values[at], values[at + 1], values[at + 2]});
  }
  return vertices;
}

Vec3dArray computeMorphedCorners(const tinygltf::Model& model, const std::vector<double>& weights) {
  const tinygltf::Primitive& primitive = model.meshes.at(0).primitives.at(0);
  const Vec3dArray positions = computeMorphedVertices(model, "POSITION", weights);
  Vec3dArray corners;
  for (std::uint32_t index : readUints(model, primitive.indices)) {
    // A stray index empties the whole result, so its count no longer matches the expected corners.
    if (index >= positions.size()) return {};
    corners.push_back(positions[index]);
  }
  return corners;
}
