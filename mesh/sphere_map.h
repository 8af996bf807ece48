#pragma once

#include <functional>
#include <string>

#include "mesh/mesh.h"

// Figures of one spherical map.
struct SphereMapFigures {
  int flippedFaceCount = 0;      // faces that isFolded (det(a, b, c) not certainly positive)
  double areaRatioSpread = 0.0;  // p99 / p1 of the face area ratios below
  double worstAreaRatio = 0.0;   // largest of ratio and 1 / ratio over faces of non-zero area
  double simplifySeconds = 0.0;  // edge collapses down to a tetrahedron
  double refineSeconds = 0.0;    // undoing the collapses, with local relaxation
  double relaxSeconds = 0.0;     // final sweeps over the whole mesh
  int relaxSweepCount = 0;       // sweeps run at full resolution
};

// The area ratio of a face is its share of the sphere's area (spherical
// triangle area over 4 pi) divided by its share of the surface's area.

// Called now and then during long work with the stage ("simplifying",
// "refining", "relaxing") and the fraction of that stage done, 0..1.
using SphereMapProgress = std::function<void(const char* stage, double fraction)>;

// Maps every vertex of `mesh` to a point of the unit sphere so that every
// face (a, b, c) keeps a positive orientation there: det(a, b, c) > 0,
// tested with a guarded floating-point bound so that a face counted as
// positive is positive in exact arithmetic (isFolded, core/fold.h).
// `mesh` must have passed checkMesh (closed, manifold, genus 0, outward
// winding); positions may have any scale and zero-area faces.
// Method: edge collapses, shortest first, under the link condition (and,
// while possible, without flipping or thinning the surface's faces) down
// to a tetrahedron placed on the sphere; the collapses are undone in
// reverse, each restored vertex placed a step from its partner inside the
// wedge of the faces it takes back (the step of least stretch among those
// that keep every face positive), and vertices moved to lower the energy
// of the faces, accepting only moves that keep every incident face
// positive; sweeps over the whole mesh as it grows and at the end. After
// each such sweep the map mends its pleats: faces stretched into slivers
// across the sphere (a very long sphere edge, or far more of the sphere
// than of the surface), which coarse levels can lay around a thin neck
// and which would leave the map impossible to centre, get untangling
// steps of their corners and neighbours, each guarded like every move,
// whichever order the vertices are numbered in. The
// energy is the L2 stretch, each face's weighted up by the surface's
// curvature there, plus a share of the Dirichlet energy of the map (in the
// final sweeps less where the map squeezes the surface).
// `spherePoints` gets one unit vector per vertex; `figures` the counts and
// times. `progress` may be empty. Returns false with a one-line message
// naming `name` when the simplification cannot reach a tetrahedron (not a
// sphere-like mesh) or when a restored vertex finds no place that keeps
// its faces positive (the map would fold). The library never prints.
// Threads: the map keeps all its state in records of its own and touches
// nothing shared, so any number of maps may be made on different threads
// at once (the import maps its two meshes side by side); `progress` is
// called on the calling thread. Two calls must not share `spherePoints`
// or `figures`.
bool computeSphereMap(const std::string& name, const TriangleMesh& mesh, Vec3dArray& spherePoints,
                      SphereMapFigures& figures, const SphereMapProgress& progress,
                      std::string& error);

// Flipped-face count (isFolded) and area-ratio figures of an existing map,
// as computeSphereMap reports them (times are left at zero). Reads only;
// safe on any number of threads.
SphereMapFigures measureSphereMap(const TriangleMesh& mesh, const Vec3dArray& spherePoints);
