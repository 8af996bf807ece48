#include "mesh/reduce.h"

#include <algorithm>
#include <queue>
#include <vector>

#include "core/vec3d_math.h"

constexpr int kNoIndex = -1;
constexpr int kTetrahedronVertexCount = 4;
// A collapse may turn a face's normal by at most acos(0.8), about 37
// degrees (the bound is on the squared cosine).
constexpr double kLeastTurnCosine2 = 0.8 * 0.8;
// Edges that could not collapse are tried again at most this many times.
constexpr int kMostBlockedRounds = 8;

namespace {

struct QueuedEdge {
  double length2;
  int a;
  int b;
  bool operator>(const QueuedEdge& other) const { return length2 > other.length2; }
};

// Edges shortest first: a sorted list read from the front, which is
// most of them and costs no heap operations, and a heap for the edges
// queued again at a new length.
struct EdgeQueue {
  std::vector<QueuedEdge> sorted;
  size_t next = 0;
  std::priority_queue<QueuedEdge, std::vector<QueuedEdge>, std::greater<QueuedEdge>> later;
  bool empty() const { return next == sorted.size() && later.empty(); }
  void push(const QueuedEdge& edge) { later.push(edge); }
};

struct ReduceWork {
  const Vec3dArray* positions = nullptr;
  IntArray corners;                   // three per face
  std::vector<char> faceAlive;
  std::vector<IntArray> vertexFaces;  // live faces around each vertex
  std::vector<char> vertexAlive;
  IntArray mark;                      // per vertex, for ring intersections
  IntArray collapsedInto;             // per vertex, the vertex it moved onto, or kNoIndex
  int stamp = 0;
};

} // namespace

static double computeLength2(const Vec3d& a, const Vec3d& b) {
  const Vec3d d = (b - a);
  return dot(d, d);
}

static Vec3d computeAreaVector(const Vec3d& a, const Vec3d& b, const Vec3d& c) {
  return cross(b - a, c - a);
}

// Puts `edges` into `queue` in place of its sorted list.
static void fillEdgeQueue(EdgeQueue& queue, std::vector<QueuedEdge> edges) {
  std::sort(edges.begin(), edges.end(),
            [](const QueuedEdge& x, const QueuedEdge& y) { return x.length2 < y.length2; });
  queue.sorted = std::move(edges);
  queue.next = 0;
}

// Takes the shortest edge off a queue that is not empty.
static QueuedEdge popShortest(EdgeQueue& queue) {
  if (queue.later.empty() ||
      (queue.next < queue.sorted.size() && !(queue.sorted[queue.next] > queue.later.top()))) {
    return queue.sorted[queue.next++];
  }
  const QueuedEdge edge = queue.later.top();
  queue.later.pop();
  return edge;
}

static bool hasCorner(const ReduceWork& work, int face, int vertex) {
  const int* corner = &work.corners[kCornersPerTriangle * face];
  return corner[0] == vertex || corner[1] == vertex || corner[2] == vertex;
}

// Whether `removed` may move onto `kept`: the two faces of the edge are
// its only faces with both, the link condition holds and no other face of
// `removed` turns by a right angle or more (or loses all its area).
static bool canCollapse(ReduceWork& work, int removed, int kept) {
  int shared = 0;
  for (int f : work.vertexFaces[removed]) shared += hasCorner(work, f, kept);
  if (shared != 2) return false;
  // Link condition: neighbours common to both ends are the two opposite corners.
  ++work.stamp;
  for (int f : work.vertexFaces[kept]) {
    for (int k = 0; k < kCornersPerTriangle; ++k) work.mark[work.corners[kCornersPerTriangle * f + k]] = work.stamp;
  }
  int common = 0;
  ++work.stamp;
  const int seenStamp = work.stamp;
  for (int f : work.vertexFaces[removed]) {
    for (int k = 0; k < kCornersPerTriangle; ++k) {
      const int w = work.corners[kCornersPerTriangle * f + k];
      if (w == removed || w == kept) continue;
      if (work.mark[w] == seenStamp - 1) {
        work.mark[w] = seenStamp;
        ++common;
      }
    }
  }
  if (common != 2) return false;
  const Vec3dArray& p = *work.positions;
  for (int f : work.vertexFaces[removed]) {
    if (hasCorner(work, f, kept)) continue;
    const int* corner = &work.corners[kCornersPerTriangle * f];
    const Vec3d before = computeAreaVector(p[corner[0]], p[corner[1]], p[corner[2]]);
    Vec3d at[3];
    for (int k = 0; k < kCornersPerTriangle; ++k) at[k] = p[corner[k] == removed ? kept : corner[k]];
    const Vec3d after = computeAreaVector(at[0], at[1], at[2]);
    const double turn2 = dot(before, after);
    if (!(turn2 > 0.0) || turn2 * turn2 < kLeastTurnCosine2 * dot(before, before) * dot(after, after)) {
      return false;
    }
  }
  return true;
}

static void removeFaceFrom(IntArray& faces, int face) {
  faces.erase(std::find(faces.begin(), faces.end(), face));
}

static void collapse(ReduceWork& work, int removed, int kept, ReductionHistory& history) {
  const IntArray faces = work.vertexFaces[removed];
  EdgeCollapse record;
  record.removed = removed;
  record.kept = kept;
  record.renamedStart = static_cast<int>(history.renamedFaces.size());
  int goneCount = 0;
  for (int f : faces) {
    int* corner = &work.corners[kCornersPerTriangle * f];
    if (hasCorner(work, f, kept)) {
      record.gone[goneCount++] = f;
      work.faceAlive[f] = 0;
      for (int k = 0; k < kCornersPerTriangle; ++k) {
        if (corner[k] != removed) removeFaceFrom(work.vertexFaces[corner[k]], f);
      }
      continue;
    }
    for (int k = 0; k < kCornersPerTriangle; ++k) {
      if (corner[k] == removed) corner[k] = kept;
    }
    work.vertexFaces[kept].push_back(f);
    history.renamedFaces.push_back(f);
  }
  history.collapses.push_back(record);
  work.vertexFaces[removed].clear();
  work.vertexAlive[removed] = 0;
  work.collapsedInto[removed] = kept;
}

// The live vertex that `v` was collapsed onto, through any chain of
// collapses (v itself when it is live); shortens the chain on the way.
static int findLive(ReduceWork& work, int v) {
  int live = v;
  while (work.collapsedInto[live] != kNoIndex) live = work.collapsedInto[live];
  while (work.collapsedInto[v] != kNoIndex) {
    const int next = work.collapsedInto[v];
    work.collapsedInto[v] = live;
    v = next;
  }
  return live;
}

void reduceMesh(const TriangleMesh& mesh, int targetVertexCount, TriangleMesh& reduced,
                IntArray& keptVertices) {
  ReductionHistory history;
  reduceMesh(mesh, targetVertexCount, reduced, keptVertices, history);
}

void reduceMesh(const TriangleMesh& mesh, int targetVertexCount, TriangleMesh& reduced,
                IntArray& keptVertices, ReductionHistory& history) {
  history = ReductionHistory();
  const int vertexCount = countVertices(mesh);
  const int faceCount = countTriangles(mesh);
  ReduceWork work;
  work.positions = &mesh.positions;
  work.corners = mesh.triangles;
  work.faceAlive.assign(faceCount, 1);
  work.vertexFaces.assign(vertexCount, IntArray{});
  for (int f = 0; f < faceCount; ++f) {
    for (int k = 0; k < kCornersPerTriangle; ++k) work.vertexFaces[work.corners[kCornersPerTriangle * f + k]].push_back(f);
  }
  work.vertexAlive.assign(vertexCount, 1);
  work.mark.assign(vertexCount, 0);
  work.collapsedInto.assign(vertexCount, kNoIndex);
  std::vector<QueuedEdge> edges;
  edges.reserve(mesh.triangles.size() / 2);
  for (int f = 0; f < faceCount; ++f) {
    for (int k = 0; k < kCornersPerTriangle; ++k) {
      const int a = mesh.triangles[kCornersPerTriangle * f + k];
      const int b = mesh.triangles[kCornersPerTriangle * f + (k + 1) % kCornersPerTriangle];
      if (a < b) edges.push_back({computeLength2(mesh.positions[a], mesh.positions[b]), a, b});
    }
  }
  // Each edge is queued once, at its length. A collapse moves one end
  // onto the other without moving it, so the only edges it changes are
  // those of the removed end, which now end at the kept one: their
  // entries are brought up to date when they come out of the queue
  // (findLive gives their ends now) and queued again at their new length.
  // Edges that cannot collapse wait for the queue to run dry and are
  // tried again, in rounds, while the rounds make progress.
  EdgeQueue queue;
  fillEdgeQueue(queue, std::move(edges));
  std::vector<QueuedEdge> blocked;
  int aliveCount = vertexCount;
  // Every edge of a tetrahedron meets the link condition, but collapsing
  // one leaves two faces back to back.
  const int stopAt = std::max(targetVertexCount, kTetrahedronVertexCount);
  int collapsesThisRound = 0;
  int round = 0;
  while (aliveCount > stopAt) {
    if (queue.empty()) {
      if (collapsesThisRound == 0 || blocked.empty() || round == kMostBlockedRounds) break;
      fillEdgeQueue(queue, std::move(blocked));
      blocked.clear();
      collapsesThisRound = 0;
      ++round;
      continue;
    }
    QueuedEdge edge = popShortest(queue);
    const int a = findLive(work, edge.a), b = findLive(work, edge.b);
    if (a == b) continue;
    if (a != edge.a || b != edge.b) {
      const double length2 = computeLength2(mesh.positions[a], mesh.positions[b]);
      if (length2 > edge.length2) {
        queue.push({length2, a, b});
        continue;
      }
      edge = {length2, a, b};
    }
    if (canCollapse(work, a, b)) {
      collapse(work, a, b, history);
    } else if (canCollapse(work, b, a)) {
      collapse(work, b, a, history);
    } else {
      blocked.push_back(edge);
      continue;
    }
    ++collapsesThisRound;
    --aliveCount;
  }

  IntArray newIndex(vertexCount, kNoIndex);
  keptVertices.clear();
  reduced = TriangleMesh();
  for (int v = 0; v < vertexCount; ++v) {
    if (!work.vertexAlive[v]) continue;
    newIndex[v] = static_cast<int>(keptVertices.size());
    keptVertices.push_back(v);
    reduced.positions.push_back(mesh.positions[v]);
  }
  for (int f = 0; f < faceCount; ++f) {
    if (!work.faceAlive[f]) continue;
    for (int k = 0; k < kCornersPerTriangle; ++k) {
      reduced.triangles.push_back(newIndex[work.corners[kCornersPerTriangle * f + k]]);
    }
  }
  history.corners = std::move(work.corners);
}
