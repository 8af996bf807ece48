#include "mesh/sphere_map_energy.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/orientation.h"
#include "core/spherical_excess.h"
#include "core/triangle_area.h"
#include "core/vec3d_math.h"
#include "mesh/normals.h"

constexpr double kInfinite = std::numeric_limits<double>::infinity();
// Weight of the Dirichlet energy against the stretch energy, each taken
// at a map that spreads the surface evenly over the sphere: while
// refining, and in the final sweeps for faces that have at least their
// share of the sphere.
constexpr double kRefineDirichletShare = 2.0;
constexpr double kFinalDirichletShare = 3.0;
// c in the curvature weight of the stretch, 1 + c (k R)^2.
constexpr double kCurvatureWeight = 0.03;
// Padding of each face, relative to the mean face area of the current level.
constexpr double kAreaFloorFraction = 0.05;
constexpr double kEquilateralSideSquaredPerArea = 2.3094010767585030;  // 4 / sqrt(3)

// The surface triangle of a face seen from one corner a, padded with an
// equilateral triangle of area floorArea so that slivers and zero-area
// faces (common in coarse meshes) still resist being squeezed to nothing
// on the sphere: the Gram matrix of its edges from a (h11 = |b - a|^2,
// h12 = (b - a) . (c - a), h22 = |c - a|^2), its area weighted by the
// face's stretch weight, and the factor of the stretch numerator in the
// face's Dirichlet energy.
static SurfaceMetric computeSurfaceMetric(const SphereMapWork& work, int face, int corner) {
  const double* side2 = &work.oppositeSide2[kCornersPerTriangle * face];
  const double ab = side2[(corner + 2) % 3];
  const double ac = side2[(corner + 1) % 3];
  const double bc = side2[corner];
  const double pad = work.floorArea * kEquilateralSideSquaredPerArea;
  const double area = work.faceArea[face] + work.floorArea;
  return SurfaceMetric{ab + pad, 0.5 * (ab + ac - bc) + 0.5 * pad, ac + pad,
                       area * work.stretchWeight[face], work.dirichletWeight[face] / (4.0 * area)};
}

// The factor of the Dirichlet energy that makes it `share` of the stretch
// energy on a map spreading the surface evenly and without distortion
// over the sphere: there the (unweighted) stretch energy is S^2 / (4 pi)
// (S the surface area) and the Dirichlet energy, the same for every
// conformal map, 8 pi.
static double computeDirichletFactor(const SphereMapWork& work, double share) {
  return share * work.surfaceArea * work.surfaceArea / (32.0 * kPi * kPi);
}

// Area of the surface triangle times its squared L2 stretch under the map
// from the chord triangle of its sphere points, scaled to the spherical
// triangle's area, plus the face's Dirichlet energy; infinite when the
// sphere triangle is not certainly positive. The stretch is
// trace(G^-1 H) / 2 with G the chord metric scaled to the area of the
// spherical triangle, so that the energy grows without bound as the
// triangle degenerates even when its corners spread over a great circle.
// Written S N / (4 X C) with N the stretch numerator, X the spherical
// excess and C twice the chord area, its gradient with respect to qa is
// E (dN / N - dX / X - dC / C). The Dirichlet energy of the map from the
// surface to the chord triangle, trace(H^-1 G) times the surface area, has
// the same numerator: w N / (4 S) with w the face's factor, of gradient
// w dN / (4 S). `gradient`, when given, gets the sum (in space, not yet
// projected onto the sphere's tangent plane).
static double computeFaceEnergy(const Vec3d& qa, const Vec3d& qb, const Vec3d& qc,
                                const SurfaceMetric& surface, Vec3d* gradient) {
  const double det = computeCertainOrientation(qa, qb, qc);
  if (!(det > 0.0)) return kInfinite;
  const Vec3d e1 = qb - qa;
  const Vec3d e2 = qc - qa;
  const Vec3d chordNormal = cross(e1, e2);
  const double chordArea = computeLength(chordNormal);
  // det is the excess's determinant to the bit, as it passed the guard.
  const double denominator = 1.0 + dot(qa, qb) + dot(qb, qc) + dot(qc, qa);
  const double excess = computeSphericalExcess(det, denominator);
  if (!(chordArea > 0.0) || !(excess > 0.0)) return kInfinite;
  const double numerator =
      dot(e2, e2) * surface.h11 - 2.0 * dot(e1, e2) * surface.h12 + dot(e1, e1) * surface.h22;
  const double stretch = surface.area * numerator / (4.0 * excess * chordArea);
  const double energy = stretch + surface.dirichlet * numerator;
  if (gradient != nullptr) {
    // dN = -2 (h22 e1 + h11 e2 - h12 (e1 + e2)).
    const Vec3d dNumerator = (e1 * surface.h22 + e2 * surface.h11 - (e1 + e2) * surface.h12) * -2.0;
    // dX = 2 (D (qb x qc) - det (qb + qc)) / (D^2 + det^2), with
    // tan(X / 2) = det / D, D = 1 + qa.qb + qb.qc + qc.qa.
    const Vec3d dExcess = (cross(qb, qc) * denominator - (qb + qc) * det) *
                          (2.0 / (denominator * denominator + det * det));
    // dC = (qb - qc) x n / |n|.
    const Vec3d dChord = cross(qb - qc, chordNormal) * (1.0 / chordArea);
    const Vec3d dStretch = (dNumerator * (1.0 / numerator) +
                            (dExcess * (-1.0 / excess) + dChord * (-1.0 / chordArea))) *
                           stretch;
    *gradient = dStretch + dNumerator * surface.dirichlet;
  }
  return energy;
}

// 1 + c (k R)^2 per face, with k the largest change of the unit vertex
// normal per unit length along the face's edges and R the radius of the
// sphere of the surface's area (so that the weights do not depend on the
// mesh's scale; a sphere gets 1 + c everywhere).
static DoubleArray computeStretchWeights(const TriangleMesh& mesh, double surfaceArea) {
  Vec3dArray normals;
  computeVertexNormals(mesh, normals);
  const double radius2 = surfaceArea / (4.0 * kPi);
  const int faceCount = countTriangles(mesh);
  DoubleArray weights(faceCount, 1.0);
  for (int f = 0; f < faceCount; ++f) {
    const int* corner = &mesh.triangles[kCornersPerTriangle * f];
    double curvature2 = 0.0;
    for (int k = 0; k < kCornersPerTriangle; ++k) {
      const int a = corner[k];
      const int b = corner[(k + 1) % 3];
      const Vec3d side = mesh.positions[b] - mesh.positions[a];
      const Vec3d turn = normals[b] - normals[a];
      const double length2 = dot(side, side);
      if (length2 > 0.0) curvature2 = std::max(curvature2, dot(turn, turn) / length2);
    }
    weights[f] = 1.0 + kCurvatureWeight * curvature2 * radius2;
  }
  return weights;
}

void setEnergyTerms(SphereMapWork& work, const TriangleMesh& mesh) {
  const int faceCount = countTriangles(mesh);
  work.fans.clear();
  work.oppositeSide2.assign(mesh.triangles.size(), 0.0);
  work.faceArea.assign(faceCount, 0.0);
  for (int f = 0; f < faceCount; ++f) {
    const Vec3d& a = mesh.positions[mesh.triangles[kCornersPerTriangle * f]];
    const Vec3d& b = mesh.positions[mesh.triangles[kCornersPerTriangle * f + 1]];
    const Vec3d& c = mesh.positions[mesh.triangles[kCornersPerTriangle * f + 2]];
    work.surfaceArea += computeTriangleArea(a, b, c);
    if (work.faceAlive[f]) updateFaceMetrics(work, mesh.positions, f);
  }
  updateFloorArea(work);
  work.stretchWeight = computeStretchWeights(mesh, work.surfaceArea);
  work.dirichletWeight.assign(faceCount, computeDirichletFactor(work, kRefineDirichletShare));
}

void updateFaceMetrics(SphereMapWork& work, const Vec3dArray& positions, int face) {
  const Vec3d& a = positions[faceCorner(work, face, 0)];
  const Vec3d& b = positions[faceCorner(work, face, 1)];
  const Vec3d& c = positions[faceCorner(work, face, 2)];
  const Vec3d sides[kCornersPerTriangle] = {c - b, a - c, b - a};
  for (int k = 0; k < kCornersPerTriangle; ++k) {
    work.oppositeSide2[kCornersPerTriangle * face + k] = dot(sides[k], sides[k]);
  }
  work.faceArea[face] = computeTriangleArea(a, b, c);
  work.fans.clear();
}

void updateFloorArea(SphereMapWork& work) {
  const int faceCount = 2 * work.aliveCount - 4;
  work.floorArea = kAreaFloorFraction * work.surfaceArea / faceCount;
  work.fans.clear();
}

void setFinalDirichletWeights(SphereMapWork& work) {
  const double factor = computeDirichletFactor(work, kFinalDirichletShare);
  const int faceCount = static_cast<int>(work.faceAlive.size());
  for (int f = 0; f < faceCount; ++f) {
    const Vec3d& qa = work.sphere[faceCorner(work, f, 0)];
    const Vec3d& qb = work.sphere[faceCorner(work, f, 1)];
    const Vec3d& qc = work.sphere[faceCorner(work, f, 2)];
    const double excess = computeSphericalExcess(qa, qb, qc);
    const double ratio =
        (excess / (4.0 * kPi)) / ((work.faceArea[f] + work.floorArea) / work.surfaceArea);
    work.dirichletWeight[f] = factor * std::min(1.0, std::max(0.0, ratio));
  }
  // The surface measures stay as they are from here on.
  layOutFans(work);
}

void layOutFans(SphereMapWork& work) {
  const int vertexCount = static_cast<int>(work.vertexFaces.size());
  work.fanStart.assign(vertexCount + 1, 0);
  work.fans.clear();
  for (int v = 0; v < vertexCount; ++v) {
    work.fanStart[v] = static_cast<int>(work.fans.size());
    for (int face : work.vertexFaces[v]) {
      const int k = findCorner(work, face, v);
      work.fans.push_back(FanFace{faceCorner(work, face, (k + 1) % 3),
                                  faceCorner(work, face, (k + 2) % 3),
                                  computeSurfaceMetric(work, face, k)});
    }
  }
  work.fanStart[vertexCount] = static_cast<int>(work.fans.size());
}

double computeRingEnergy(const SphereMapWork& work, int vertex, Vec3d q) {
  double energy = 0.0;
  if (!work.fans.empty()) {
    const FanFace* end = work.fans.data() + work.fanStart[vertex + 1];
    for (const FanFace* fan = work.fans.data() + work.fanStart[vertex]; fan != end; ++fan) {
      energy += computeFaceEnergy(q, work.sphere[fan->next], work.sphere[fan->last], fan->metric,
                                  nullptr);
      if (energy == kInfinite) return kInfinite;
    }
    return energy;
  }
  for (int face : work.vertexFaces[vertex]) {
    const int k = findCorner(work, face, vertex);
    const Vec3d& qb = work.sphere[faceCorner(work, face, (k + 1) % 3)];
    const Vec3d& qc = work.sphere[faceCorner(work, face, (k + 2) % 3)];
    energy += computeFaceEnergy(q, qb, qc, computeSurfaceMetric(work, face, k), nullptr);
    if (energy == kInfinite) return kInfinite;
  }
  return energy;
}

double computeRingEnergyGradient(const SphereMapWork& work, int vertex, Vec3d& gradient,
                                 double& meanDistance) {
  const Vec3d& q = work.sphere[vertex];
  double energy = 0.0;
  double distance = 0.0;
  Vec3d sum;
  if (!work.fans.empty()) {
    const FanFace* end = work.fans.data() + work.fanStart[vertex + 1];
    for (const FanFace* fan = work.fans.data() + work.fanStart[vertex]; fan != end; ++fan) {
      const Vec3d& qb = work.sphere[fan->next];
      Vec3d faceGradient;
      energy += computeFaceEnergy(q, qb, work.sphere[fan->last], fan->metric, &faceGradient);
      if (energy == kInfinite) return kInfinite;
      sum += faceGradient;
      distance += computeLength(qb - q);
    }
  } else {
    for (int face : work.vertexFaces[vertex]) {
      const int k = findCorner(work, face, vertex);
      const Vec3d& qb = work.sphere[faceCorner(work, face, (k + 1) % 3)];
      const Vec3d& qc = work.sphere[faceCorner(work, face, (k + 2) % 3)];
      Vec3d faceGradient;
      energy += computeFaceEnergy(q, qb, qc, computeSurfaceMetric(work, face, k), &faceGradient);
      if (energy == kInfinite) return kInfinite;
      sum += faceGradient;
      distance += computeLength(qb - q);
    }
  }
  gradient = sum - q * dot(sum, q);
  const size_t count = work.vertexFaces[vertex].size();
  meanDistance = count > 0 ? distance / static_cast<double>(count) : 0.0;
  return energy;
}

// Energy of alive face f, as the total counts it.
static double computeAliveFaceEnergy(const SphereMapWork& work, int f) {
  const Vec3d& qa = work.sphere[faceCorner(work, f, 0)];
  const Vec3d& qb = work.sphere[faceCorner(work, f, 1)];
  const Vec3d& qc = work.sphere[faceCorner(work, f, 2)];
  return computeFaceEnergy(qa, qb, qc, computeSurfaceMetric(work, f, 0), nullptr);
}

double updateTotalEnergy(const SphereMapWork& work, TotalEnergyMemo& memo) {
  const int faceCount = static_cast<int>(work.faceAlive.size());
  const bool fresh = memo.faceEnergy.size() != work.faceAlive.size() ||
                     memo.sphere.size() != work.sphere.size();
  if (fresh) {
    memo.faceEnergy.assign(faceCount, 0.0);
    memo.sphere = work.sphere;
  }
  // Which points moved, bit for bit, since the energies were taken.
  const int vertexCount = static_cast<int>(work.sphere.size());
  memo.moved.assign(vertexCount, fresh ? 1 : 0);
  if (!fresh) {
    for (int v = 0; v < vertexCount; ++v) {
      if (std::memcmp(&memo.sphere[v], &work.sphere[v], sizeof(Vec3d)) != 0) {
        memo.moved[v] = 1;
        memo.sphere[v] = work.sphere[v];
      }
    }
  }
  double energy = 0.0;
  for (int f = 0; f < faceCount; ++f) {
    if (!work.faceAlive[f]) continue;
    if (memo.moved[faceCorner(work, f, 0)] || memo.moved[faceCorner(work, f, 1)] ||
        memo.moved[faceCorner(work, f, 2)]) {
      memo.faceEnergy[f] = computeAliveFaceEnergy(work, f);
    }
    energy += memo.faceEnergy[f];
  }
  return energy;
}

double computeTotalEnergy(const SphereMapWork& work) {
  double energy = 0.0;
  const int faceCount = static_cast<int>(work.faceAlive.size());
  for (int f = 0; f < faceCount; ++f) {
    if (work.faceAlive[f]) energy += computeAliveFaceEnergy(work, f);
  }
  return energy;
}
