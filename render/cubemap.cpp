/*
 * Builds a cube map whose texels hold the unit vector of their own direction, so that a lookup
 * along a vector of any length returns it roughly normalized. For each texel of a face,
 * makeNormalizedVectorCubeMap takes the vector from cubeFaceVector and packs it with
 * encodeUnitComponent, then uploads the face from a block reused for all six.
 */
#include "render/cubemap.h"

#include <cassert>
#include <cmath>
#include <cstddef>
#include <memory>
#include <new>

#include "core/fatal.h"
#include "render/extensions.h"

constexpr const char* kCubeMapAllocationFailed =
    "zelbrin: malloc failed in makeNormalizedVectorCubeMap";
constexpr float kComponentScale = 127.0f;
constexpr float kComponentBias = 128.0f;

// A face's direction is axis + sc * sAxis + tc * tAxis, with (sc, tc) the
// texel centre mapped to (-1, 1). These invert the face selection of
// GL_EXT_texture_cube_map.
struct CubeFaceBasis {
  double axis[3];
  double sAxis[3];
  double tAxis[3];
};

// The order must match the consecutive GL face targets, because the upload adds the same index to
// the +X target.
static const CubeFaceBasis kCubeFaceBases[kCubeFaceCount] = {
    {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}},   // +X: (1, -tc, -sc)
    {{-1, 0, 0}, {0, 0, 1}, {0, -1, 0}},   // -X: (-1, -tc, sc)
    {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},     // +Y: (sc, 1, tc)
    {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},   // -Y: (sc, -1, -tc)
    {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},    // +Z: (sc, -tc, 1)
    {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}},  // -Z: (-sc, -tc, -1)
};

// The half-texel offset keeps results inside (-1, 1): for size 32, index 0 gives -0.96875 and
// index 31 gives 0.96875.
static double texelCentre(int index, int size) {
  return ((index + 0.5) / size) * 2.0 - 1.0;
}

void cubeFaceVector(int face, int size, int i, int j, float out[3]) {
  assert(face >= 0 && face < kCubeFaceCount && "face is 0 to 5");
  assert(size > 0 && "a face has at least one texel");
  const CubeFaceBasis& basis = kCubeFaceBases[face];
  const double sc = texelCentre(i, size);
  const double tc = texelCentre(j, size);
  double direction[3];
  for (int k = 0; k < 3; ++k) {
    direction[k] = basis.axis[k] + sc * basis.sAxis[k] + tc * basis.tAxis[k];
  }
  // The axis component stays 1 or -1, so the length is at least 1 and never divides by zero. Face
  // 0, size 2, texel (0, 0) has sc = tc = -0.5, direction (1, 0.5, 0.5) and result (0.816, 0.408,
  // 0.408).
  const double inverseLength = 1.0 / std::sqrt(direction[0] * direction[0] +
                                               direction[1] * direction[1] +
                                               direction[2] * direction[2]);
  for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(direction[k] * inverseLength);
}

// Expects v in [-1, 1]. For example, 0.5 gives 191.5, stored as 191, which GL_EXPAND_NORMAL_NV
// reads back as about 0.498.
std::uint8_t encodeUnitComponent(float v) {
  return static_cast<std::uint8_t>(v * kComponentScale + kComponentBias);
}

void makeNormalizedVectorCubeMap(int size) {
  assert(size > 0 && "a face has at least one texel");
  const std::size_t blockBytes =
      static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * kCubeTexelBytes;
  std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[blockBytes]);
  if (!block) fatalError(kCubeMapAllocationFailed, stderr);

  reportGlError();
  glTexParameteri(GL_TEXTURE_CUBE_MAP_EXT, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_CUBE_MAP_EXT, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_CUBE_MAP_EXT, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Only level 0 is uploaded, and the default mipmapping filter would leave the texture
  // incomplete.
  glTexParameteri(GL_TEXTURE_CUBE_MAP_EXT, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  reportGlError();

  // The block is tightly packed; rows of an odd size are not 4-aligned.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int face = 0; face < kCubeFaceCount; ++face) {
    std::uint8_t* texel = block.get();
    for (int j = 0; j < size; ++j) {
      for (int i = 0; i < size; ++i) {
        float vector[3];
        cubeFaceVector(face, size, i, j, vector);
        for (int k = 0; k < 3; ++k) *texel++ = encodeUnitComponent(vector[k]);
      }
    }
    // GL copies the block before returning, so the next face may overwrite it.
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X_EXT + face, 0, GL_RGB8, size, size, 0, GL_RGB,
                 GL_UNSIGNED_BYTE, block.get());
  }
  reportGlError();
}
