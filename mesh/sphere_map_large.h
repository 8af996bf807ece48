#pragma once

#include <string>

#include "mesh/mesh.h"
#include "mesh/reduce.h"
#include "mesh/sphere_map.h"

// Spherical maps of large meshes (scans of hundreds of thousands to
// millions of vertices) through a smaller working mesh: the mesh is
// simplified to a working mesh whose vertices are a subset of its own,
// the working mesh is mapped by computeSphereMap, and the simplification
// is undone one vertex split at a time, each vertex placed where the
// working map puts the surface point it lies over when that keeps its
// faces positive, else a step beside its partner where they are (the
// region around the partner spread out first when it is too crowded for
// any); a last
// pass moves vertices towards those points as far as no face folds. No
// step folds a face, so the map is fold-free by construction. The map
// costs about as much as the working mesh's, plus time linear in the
// mesh's size.

// Figures of one map made this way.
struct LargeSphereMapFigures {
  SphereMapFigures map;           // of the whole mesh's final map; map times are the working mesh's
  int workingVertexCount = 0;     // vertices of the mesh that was mapped; 0 when the mesh itself was
  int unsettledVertexCount = 0;   // vertices still short of their wanted points after the last pass
  int spreadSplitCount = 0;       // splits placed only once the region around them was spread out
  int smallerWorkingMeshCount = 0; // times the working mesh was made again, half as large
  // Times, summed over the working meshes tried.
  double reduceSeconds = 0.0;     // simplifying to the working mesh
  double workingMapSeconds = 0.0; // computeSphereMap of the working mesh
  double carrySeconds = 0.0;      // finding every vertex's wanted point through the working map
  double splitSeconds = 0.0;      // undoing the simplification
  double pullSeconds = 0.0;       // moving towards the wanted points, and the final count
  std::string wholeMapReason;     // why a large mesh was mapped whole after all, or empty
};

// The working mesh's size for samples of `sampleTriangleCount` triangles
// per shape: one vertex (two faces) for each sample triangle, never fewer
// than kLeastWorkingVertexCount. The map of a working mesh this size
// settles further in its final sweeps than one twice as large, which
// gets half as many; on scans its samples fold and stray from the
// surface less, and a smaller one again leaves them straying more.
constexpr int kLeastWorkingVertexCount = 30000;
int computeWorkingVertexCount(int sampleTriangleCount);

// Maps `mesh` onto the unit sphere like computeSphereMap (same contract:
// `mesh` has passed checkMesh; every face positive under the guarded test
// in the result) but, when the mesh has more than twice
// `workingVertexCount` vertices, through a working mesh of about that
// many. A split that finds no place for its vertex spreads out the
// placed vertices around it, more widely each time, and tries again; when
// even that fails, the working mesh is made again half as large (up to
// three times). When the working mesh cannot be made (simplification
// that would change the surface's topology) or none of them serves, the
// mesh is mapped whole: a folded map is never returned. `progress` gets the stages "reducing", "carrying",
// "splitting", "pulling" and those of computeSphereMap; it may be empty.
// Returns false with computeSphereMap's message when a map cannot be made.
// Uses one thread; two calls may run at once on different meshes.
bool computeLargeSphereMap(const std::string& name, const TriangleMesh& mesh,
                           int workingVertexCount, Vec3dArray& spherePoints,
                           LargeSphereMapFigures& figures, const SphereMapProgress& progress,
                           std::string& error);

// The wanted sphere point of every vertex of `mesh` under the map
// `workingPoints` (unit points) of `working`, whose vertex i is vertex
// `workingIndex[v] == i` of `mesh` (kept vertices; -1 for the others).
// Kept vertices get their own working point; each other vertex is cast
// along the working mesh's interpolated vertex normals onto the working
// faces within a mean working edge of it that face the way its own faces
// do, the nearest it lands inside counting (of none, the one it lands
// least outside, the point clamped into it), and gets that face's
// working points blended by the weights of where it lands, normalised.
// A vertex near no such face gets zero: no wanted point. `progress` gets
// "carrying"; it may be empty.
void carryVerticesOntoSphere(const TriangleMesh& mesh, const TriangleMesh& working,
                             const Vec3dArray& workingPoints, const IntArray& workingIndex,
                             Vec3dArray& spherePoints, const SphereMapProgress& progress);

// Undoes the collapses of `history` (from reduceMesh) newest first on the
// sphere. `points` has a unit point for every vertex the reduction kept,
// with every face of the reduction positive under isFolded (core/fold.h),
// and one entry, of any value, for each other vertex; `wanted` has one
// entry per vertex: the unit point it should go to, or zero for none.
// Each restored vertex goes to its wanted point when its faces are all
// positive there (moved towards the centroid of its ring when that point
// hugs an edge of it), else a step from its partner into the wedge of its
// faces. When no place keeps them positive -- neighbours crowded onto the
// partner, closer than rounding can separate -- the placed vertices up to
// 2, 4 ... 32 edges from the partner are spread out towards the centroids
// of their rings, each move kept fold-free, and the split is tried again.
// Every face stays positive throughout. Returns false, with `unplaced`
// set to the vertex, when a split finds no place even so; `spreadCount`
// gets the splits that needed a spread. `progress` gets "splitting"; it
// may be empty.
bool replaySplitsOnSphere(const ReductionHistory& history, const Vec3dArray& wanted,
                          Vec3dArray& points, int& unplaced, int& spreadCount,
                          const SphereMapProgress& progress);
