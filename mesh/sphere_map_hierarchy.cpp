/*
 * Reduces the working mesh by collapsing edges taken from a priority queue, shortest first, and
 * can later undo those collapses. Each collapse rewrites corners in the shared SphereMapWork, logs
 * the rewritten ones in work.changes and appends a record pointing at its slice of that log.
 * splitVertex reads that slice back, so records must be undone strictly newest first. Edges that
 * fail a test wait in a deferred list and are retried once the queue runs dry.
 */
#include "mesh/sphere_map_hierarchy.h"

#include <algorithm>
#include <limits>
#include <queue>

#include "core/vec3d_math.h"

// A collapse may not leave a face thinner than this quality (see
// computeShapeQuality) and than this share of its own quality before.
constexpr double kSliverQuality = 0.1;
constexpr double kSliverLoss = 0.5;
constexpr int kProgressSteps = 100;  // progress calls per stage

// The comparison is reversed because std::priority_queue pops its largest element, so the shortest
// edge comes out first. A stored length never goes stale: a collapse renames corners but moves no
// position.
struct QueuedEdge {
  double length;
  int a;
  int b;
  bool operator<(const QueuedEdge& other) const { return length > other.length; }
};

// Fills the gap with the last entry, so the order of the list is not kept. A face that is not in
// the list changes nothing.
static void removeFace(IntArray& faces, int face) {
  const auto at = std::find(faces.begin(), faces.end(), face);
  if (at != faces.end()) {
    *at = faces.back();
    faces.pop_back();
  }
}

// Raising the stamp makes every earlier mark stale without clearing the array. Just before the
// counter could overflow, the marks are zeroed and counting restarts at 1, which keeps 0 free to
// mean unmarked.
static int nextMarkStamp(SphereMapWork& work) {
  if (++work.markStamp == std::numeric_limits<int>::max()) {
    std::fill(work.mark.begin(), work.mark.end(), 0);
    work.markStamp = 1;
  }
  return work.markStamp;
}

static double edgeLength(const Vec3dArray& positions, int a, int b) {
  return computeLength(positions[a] - positions[b]);
}

// The two faces holding edge (a, b); false unless there are exactly two.
static bool findEdgeFaces(const SphereMapWork& work, int a, int b, int& faceA, int& faceB) {
  // With fewer than two faces faceB stays -1 and the result is false; a third face ends the search
  // early, with both outputs already set.
  faceA = faceB = -1;
  for (int face : work.vertexFaces[a]) {
    if (findCorner(work, face, b) >= 0) {
      if (faceA < 0) {
        faceA = face;
      } else if (faceB < 0) {
        faceB = face;
      } else {
        return false;
      }
    }
  }
  return faceB >= 0;
}

// The link condition: a and b share exactly the two neighbours opposite
// their edge.
static bool meetsLinkCondition(SphereMapWork& work, int a, int b, IntArray& scratch) {
  collectRing(work, a, scratch);
  // Must be read after collectRing, which draws a new stamp and leaves it on every neighbour of a.
  const int stamp = work.markStamp;
  int shared = 0;
  for (int face : work.vertexFaces[b]) {
    for (int k = 0; k < kCornersPerTriangle; ++k) {
      const int w = faceCorner(work, face, k);
      if (w != a && w != b && work.mark[w] == stamp) {
        work.mark[w] = 0;  // no stamp is 0: each shared neighbour counts once
        ++shared;
      }
    }
  }
  // A third shared neighbour c would make edges (a, c) and (b, c) coincide after the collapse,
  // leaving one edge with more than two faces.
  return shared == 2;
}

// 2 area / longest edge squared: 0.87 for an equilateral triangle, 0 for
// a degenerate one.
static double computeShapeQuality(const Vec3d& a, const Vec3d& b, const Vec3d& c, Vec3d& normal) {
  // For example, a right triangle with both legs 1 has a normal of length 1 and a longest squared
  // edge of 2, so its quality is 0.5.
  const Vec3d ab = b - a;
  const Vec3d ac = c - a;
  const Vec3d bc = c - b;
  normal = cross(ab, ac);
  const double longest = std::max({dot(ab, ab), dot(ac, ac), dot(bc, bc)});
  return longest > 0.0 ? computeLength(normal) / longest : 0.0;
}

// Whether moving `removed` onto `kept` leaves every face of `removed`
// facing the same side and not much thinner than it was, so the coarse
// meshes stay faithful to the surface and give the map room to work.
static bool keepsSurfaceShape(const SphereMapWork& work, const Vec3dArray& p, int removed, int kept,
                              int faceA, int faceB) {
  for (int face : work.vertexFaces[removed]) {
    if (face == faceA || face == faceB) continue;
    const int k = findCorner(work, face, removed);
    const Vec3d& b = p[faceCorner(work, face, (k + 1) % 3)];
    const Vec3d& c = p[faceCorner(work, face, (k + 2) % 3)];
    Vec3d before;
    Vec3d after;
    const double oldQuality = computeShapeQuality(p[removed], b, c, before);
    const double newQuality = computeShapeQuality(p[kept], b, c, after);
    // Written as a negated test so that a zero normal, before or after the move, or a NaN also
    // refuses the collapse.
    if (!(dot(before, after) > 0.0)) return false;
    // Both limits must be broken: going from 0.15 to 0.08 passes, since 0.08 is above half of
    // 0.15, while going from 0.4 to 0.08 is refused.
    if (newQuality < kSliverQuality && newQuality < kSliverLoss * oldQuality) return false;
  }
  return true;
}

// The two dying faces leave the vertex lists but keep their corners, removed included; splitVertex
// needs these to put them back. Kept ends with the sum of both face counts less 4, so 7 and 5 give
// 8.
static void collapseEdge(SphereMapWork& work, int removed, int kept, int faceA, int faceB) {
  Collapse record{removed, kept, faceA, faceB, static_cast<int>(work.changes.size()), 0};
  for (int face : {faceA, faceB}) {
    work.faceAlive[face] = 0;
    for (int k = 0; k < kCornersPerTriangle; ++k) {
      const int w = faceCorner(work, face, k);
      if (w != removed) removeFace(work.vertexFaces[w], face);
    }
  }
  for (int face : work.vertexFaces[removed]) {
    if (face == faceA || face == faceB) continue;
    const int corner = findCorner(work, face, removed);
    work.corners[kCornersPerTriangle * face + corner] = kept;
    work.changes.push_back(kCornersPerTriangle * face + corner);
    work.vertexFaces[kept].push_back(face);
    ++record.changeCount;
  }
  work.vertexFaces[removed].clear();
  work.vertexAlive[removed] = 0;
  --work.aliveCount;
  work.collapses.push_back(record);
}

// May queue an edge that is already waiting. Duplicates do no harm, because each entry is tested
// again when it is popped.
static void pushEdges(SphereMapWork& work, const Vec3dArray& positions, int vertex,
                      std::priority_queue<QueuedEdge>& queue, IntArray& ring) {
  collectRing(work, vertex, ring);
  for (int w : ring) queue.push(QueuedEdge{edgeLength(positions, vertex, w), vertex, w});
}

void collectRing(SphereMapWork& work, int vertex, IntArray& ring) {
  ring.clear();
  const int stamp = nextMarkStamp(work);
  for (int face : work.vertexFaces[vertex]) {
    for (int k = 0; k < kCornersPerTriangle; ++k) {
      const int w = faceCorner(work, face, k);
      if (w != vertex && work.mark[w] != stamp) {
        work.mark[w] = stamp;
        ring.push_back(w);
      }
    }
  }
}

bool simplifyToTetrahedron(SphereMapWork& work, const Vec3dArray& positions,
                           const SphereMapProgress& progress) {
  const int vertexCount = static_cast<int>(work.vertexFaces.size());
  std::priority_queue<QueuedEdge> queue;
  std::vector<QueuedEdge> deferred;
  IntArray ring;
  IntArray scratch;
  for (int v = 0; v < vertexCount; ++v) {
    collectRing(work, v, ring);
    for (int w : ring) {
      if (v < w) queue.push(QueuedEdge{edgeLength(positions, v, w), v, w});
    }
  }
  const int total = vertexCount - kTetrahedronVertexCount;
  const int progressEvery = std::max(1, total / kProgressSteps);
  int collapsedSinceRefill = 0;
  bool keepShape = true;
  while (work.aliveCount > kTetrahedronVertexCount) {
    // A round that collapsed something may have changed what blocked the deferred edges, so they
    // get another try. A round without any collapse drops the shape test for the rest of the run,
    // and a second such round means failure.
    if (queue.empty()) {
      if (collapsedSinceRefill == 0) {
        // Stuck on shape alone: the link condition is all a sphere needs.
        if (!keepShape) return false;
        keepShape = false;
      }
      for (const QueuedEdge& edge : deferred) queue.push(edge);
      deferred.clear();
      collapsedSinceRefill = 0;
      continue;
    }
    const QueuedEdge edge = queue.top();
    queue.pop();
    // Entries are not removed from the queue when a vertex dies, so stale ones are discarded here.
    if (!work.vertexAlive[edge.a] || !work.vertexAlive[edge.b]) continue;
    int faceA = 0;
    int faceB = 0;
    if (!findEdgeFaces(work, edge.a, edge.b, faceA, faceB)) continue;
    if (!meetsLinkCondition(work, edge.a, edge.b, scratch)) {
      deferred.push_back(edge);
      continue;
    }
    // Keep the vertex of higher degree so degrees stay even, unless only
    // the other way keeps the surface's shape.
    int removed = edge.a;
    int kept = edge.b;
    // On equal face counts edge.b is kept.
    if (work.vertexFaces[removed].size() > work.vertexFaces[kept].size()) std::swap(removed, kept);
    if (keepShape && !keepsSurfaceShape(work, positions, removed, kept, faceA, faceB)) {
      std::swap(removed, kept);
      if (!keepsSurfaceShape(work, positions, removed, kept, faceA, faceB)) {
        deferred.push_back(edge);
        continue;
      }
    }
    collapseEdge(work, removed, kept, faceA, faceB);
    ++collapsedSinceRefill;
    // Kept has taken over the neighbours of removed, and those new edges are not in the queue yet.
    pushEdges(work, positions, kept, queue, ring);
    const int done = static_cast<int>(work.collapses.size());
    if (progress && done % progressEvery == 0) progress("simplifying", double(done) / total);
  }
  return true;
}

void splitVertex(SphereMapWork& work, const Collapse& record, std::vector<char>& changed) {
  const int v = record.removed;
  const int u = record.kept;
  // The corners of a dead face are never rewritten, so they still name v, u and the opposite
  // vertex. The list of v was emptied by the collapse and is rebuilt from here on.
  for (int face : {record.faceA, record.faceB}) {
    work.faceAlive[face] = 1;
    for (int k = 0; k < kCornersPerTriangle; ++k) {
      const int w = faceCorner(work, face, k);
      work.vertexFaces[w].push_back(face);
    }
  }
  for (int i = 0; i < record.changeCount; ++i) {
    const int corner = work.changes[record.firstChange + i];
    const int face = corner / kCornersPerTriangle;
    work.corners[corner] = v;
    work.vertexFaces[v].push_back(face);
    changed[face] = 1;
  }
  IntArray& kept = work.vertexFaces[u];
  // The flags let one pass over the list of u drop all the faces handed back to v. The two revived
  // faces are not flagged and stay with u.
  kept.erase(std::remove_if(kept.begin(), kept.end(), [&](int face) { return changed[face] != 0; }),
             kept.end());
  // Clears just the flags set above, so the cost follows the size of the split and not that of the
  // mesh.
  for (int i = 0; i < record.changeCount; ++i) {
    changed[work.changes[record.firstChange + i] / kCornersPerTriangle] = 0;
  }
  work.vertexAlive[v] = 1;
  ++work.aliveCount;
}
