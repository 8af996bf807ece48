#pragma once

#include "core/connectivity.h"
#include "core/vec3d.h"

// The faces around one vertex of a map onto the unit sphere: `points` one
// unit vector per vertex, `triangles` three vertex indices per face,
// `faces` the faces that hold `vertex`. Both functions read the points of
// the other corners only, so two threads may work on vertices that share
// no face.

// The smallest orientation (computeOrientation) of `faces` with `vertex`
// placed at `q`, each face taken from the vertex: (q, the next corner, the
// one after). Minus infinity when one of them isFolded; infinity for no
// faces.
double computeSmallestRingOrientation(const Vec3dArray& points, const IntArray& triangles,
                                      FaceRange faces, int vertex, Vec3d q);

// Untangling step: moves `vertex` from its point towards the spherical
// centroid of its ring (the normalised sum of its neighbours, each once),
// the whole way or the longest of `shareCount` halved shares of the way
// that raises computeSmallestRingOrientation. A ring with a folded face
// stands at minus infinity, so there any share that leaves none folded is
// taken. Returns false, leaving the point, when no share does (or the
// neighbours sum to zero). `ring` is scratch and is left holding the
// neighbours in the order they are first met.
bool moveTowardsRingCentroid(Vec3dArray& points, const IntArray& triangles, FaceRange faces,
                             int vertex, int shareCount, IntArray& ring);
