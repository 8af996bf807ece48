/*
 * Moves the patches of an AppState to one morph parameter and prints them as OBJ text. The two
 * functions meet in state.patches: evaluateSurfaceAt rebuilds the positions there, and
 * writeSurfaceObj writes whatever is stored, using its own t just for the header line. The
 * evaluation therefore has to run first and with the same t, or header and surface disagree.
 */
#include "tools/render/obj_export.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "morph/frame.h"
#include "patch/evaluate.h"
#include "tools/render/output_names.h"

namespace {

constexpr int kCornersPerPatch = 3;
constexpr int kIndicesPerTriangle = 3;
constexpr int kObjFirstIndex = 1; // OBJ counts vertices from 1

}  // namespace

void evaluateSurfaceAt(AppState& state, double t) {
  const double clamped = t < kMorphEnd ? t : kMorphEnd;
  Vec3dArray controlPositions;
  computeControlPositions(state.controlMesh, clamped, state.interpolationMode, controlPositions);
  const DoubleArray weights = {1.0 - clamped, clamped};
  for (int p = 0; p < state.patchCount; ++p) {
    Patch& patch = state.patches[p];
    const IntArray& corners = state.controlMesh.patchCorners[p];
    setWeights(patch, weights);
    pinCorners(patch, controlPositions[corners[0]], controlPositions[corners[1]],
               controlPositions[corners[kCornersPerPatch - 1]]);
    rebuildPositions(patch);
  }
}

bool writeSurfaceObj(const std::string& path, const AppState& state, double t,
                     std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) {
    error = path + ": cannot open for writing: " + std::strerror(errno);
    return false;
  }
  std::fprintf(file, "# prelune surface at t=%s, %d patches\n", formatMorphParameter(t).c_str(),
               state.patchCount);
  for (int p = 0; p < state.patchCount; ++p) {
    for (const PatchVertex& vertex : state.patches[p].vertices) {
      std::fprintf(file, "v %.17g %.17g %.17g\n", vertex.pos.x, vertex.pos.y, vertex.pos.z);
    }
  }
  // Triangle indices count from 0 within their patch, OBJ indices from 1 through the whole file.
  // If the first patch has 15 vertices, index 0 of the second becomes 1 + 15 = 16, which holds
  // because the vertices above went out in the same patch order.
  long firstVertex = kObjFirstIndex;
  for (int p = 0; p < state.patchCount; ++p) {
    const Patch& patch = state.patches[p];
    const IntArray& triangles = patch.triangles;
    for (std::size_t k = 0; k + kIndicesPerTriangle <= triangles.size(); k += kIndicesPerTriangle) {
      std::fprintf(file, "f %ld %ld %ld\n", firstVertex + triangles[k],
                   firstVertex + triangles[k + 1], firstVertex + triangles[k + 2]);
    }
    firstVertex += static_cast<long>(patch.vertices.size());
  }
  // The fprintf results are not looked at one by one; the stream's error flag keeps any failure
  // until here and must be read before fclose. Buffered text may reach the disk only in fclose, so
  // its result counts too.
  const bool failed = std::ferror(file) != 0;
  if (std::fclose(file) != 0 || failed) {
    error = path + ": writing the OBJ file failed";
    return false;
  }
  return true;
}
