#pragma once

#include <string>

#include "mesh/mesh.h"

// What checkMesh found, and repaired, in a mesh it accepted.
struct MeshCheckReport {
  int reorientedFaceCount = 0;   // faces turned to agree with their neighbours
  bool turnedInsideOut = false;  // every face turned because the mesh enclosed negative volume
  int zeroAreaFaceCount = 0;     // faces of zero area, kept (they map like any other)
};

// Fixed parts of the messages, defined once; tests compare against them.
// Each message reads "mesh: NAME: " and then, with counts filled in:
//   "1 vertex with a coordinate that is not a finite number (vertex 7: y = nan)"
//   "has no triangles"
//   "not manifold: 2 edges shared by more than two faces"
//   "not closed: 12 boundary edges"
//   "not manifold: 3 vertices whose faces do not form one fan"
//   "faces cannot be oriented consistently"
//   "has 2 separate pieces"
//   "has 3 handles (Euler characteristic -4; a sphere-like mesh has 2)"
constexpr const char* kNotFiniteText = "with a coordinate that is not a finite number";
constexpr const char* kNoTrianglesText = "has no triangles";
constexpr const char* kNotManifoldText = "not manifold";
constexpr const char* kSharedEdgeText = "shared by more than two faces";
constexpr const char* kNotClosedText = "not closed";
constexpr const char* kBoundaryEdgeText = "boundary edge";
constexpr const char* kFanText = "whose faces do not form one fan";
constexpr const char* kNotOrientableText = "faces cannot be oriented consistently";
constexpr const char* kPiecesText = "separate pieces";
constexpr const char* kHandlesText = "handle";

// Checks that `mesh` is a closed, manifold, connected, orientable surface
// of genus 0 with finite coordinates, the input the spherical map needs,
// in this order: finite coordinates, at least one triangle, no edge in
// more than two faces, no boundary edge, every vertex's faces one fan,
// consistent orientation, one connected piece, Euler characteristic 2.
// Vertices no face uses are not expected (readMesh drops them).
// A mesh whose faces are merely oriented inconsistently is repaired in
// place: the smaller set of faces is turned to agree with the larger; a
// mesh enclosing negative volume (inside out) has every face turned.
// Both are reported in `report`. Zero-area faces are counted, not refused.
// Returns false at the first failing check with one line in `error`
// naming `name` and what is wrong with counts, e.g.
//   "mesh: torus.obj: has 1 handle (Euler characteristic 0; a sphere-like mesh has 2)".
bool checkMesh(const std::string& name, TriangleMesh& mesh, MeshCheckReport& report,
               std::string& error);
