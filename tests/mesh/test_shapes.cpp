/*
 * Builds meshes in three ways. The ball-like shapes start from makeIcosphere, whose vertices are
 * unit vectors, and then move each vertex in place, so the triangle list and its winding carry
 * over untouched. The creatures are scalar fields put together from capsules, where a smaller
 * value means deeper inside; a field, a padded box from makeCreatureGrid and a smoothing count go
 * to makeImplicitSurface. The small shapes and the torus write positions and indices directly. No
 * state is kept between calls, and each call returns a new mesh.
 */
#include "tests/mesh/test_shapes.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "core/vec3d_math.h"
#include "tests/mesh/implicit_surface.h"


// Midpoint of edge (a, b), made once and shared by both faces.
static int midpoint(TriangleMesh& mesh, std::map<std::pair<int, int>, int>& made, int a, int b) {
  // Two faces sharing an edge walk it in opposite directions, so the pair is sorted: edge (11, 5)
  // in one face and (5, 11) in the other both look up (5, 11). Without this each face would get
  // its own copy of the midpoint and the surface would come apart along the edge.
  const std::pair<int, int> key{std::min(a, b), std::max(a, b)};
  const auto found = made.find(key);
  if (found != made.end()) return found->second;
  // Normalizing lifts the midpoint from the chord back to the unit sphere; left on the chord,
  // finer levels would keep the flat faces of the icosahedron.
  const Vec3d m = normalizeVector(mesh.positions[a] + mesh.positions[b]);
  mesh.positions.push_back(m);
  const int index = static_cast<int>(mesh.positions.size()) - 1;
  made.emplace(key, index);
  return index;
}

// Starts from the 12 corners and 20 faces of an icosahedron and splits each face into four per
// level. Level 1 adds one vertex for each of the 30 edges, giving 42 vertices and 80 faces. A
// level of zero or below returns the plain icosahedron.
TriangleMesh makeIcosphere(int level) {
  const double t = (1.0 + std::sqrt(5.0)) / 2.0;
  TriangleMesh mesh;
  const Vec3d corners[12] = {{-1, t, 0}, {1, t, 0},  {-1, -t, 0}, {1, -t, 0},
                             {0, -1, t}, {0, 1, t},  {0, -1, -t}, {0, 1, -t},
                             {t, 0, -1}, {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
  for (const Vec3d& c : corners) mesh.positions.push_back(normalizeVector(c));
  mesh.triangles = {0, 11, 5, 0, 5,  1,  0, 1, 7, 0, 7,  10, 0, 10, 11, 1, 5, 9, 5, 11,
                    4, 11, 10, 2, 10, 7, 6, 7, 1, 8, 3, 9,  4,  3, 4, 2, 3, 2, 6,  3,
                    6, 8, 3, 8,  9, 4,  9, 5, 2, 4, 11, 6, 2, 10, 8, 6, 7, 9, 8,  1};
  for (int l = 0; l < level; ++l) {
    // A fresh map per level is enough, because every edge of the old level is cut in two and
    // cannot come up again in the next one.
    std::map<std::pair<int, int>, int> made;
    IntArray finer;
    for (size_t f = 0; f < mesh.triangles.size(); f += 3) {
      const int a = mesh.triangles[f];
      const int b = mesh.triangles[f + 1];
      const int c = mesh.triangles[f + 2];
      const int ab = midpoint(mesh, made, a, b);
      const int bc = midpoint(mesh, made, b, c);
      const int ca = midpoint(mesh, made, c, a);
      // Three corner triangles and the middle one, each in the turning direction of a, b, c, so
      // that outward faces stay outward.
      finer.insert(finer.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
    }
    mesh.triangles.swap(finer);
  }
  return mesh;
}

// Radius factor of a ball with smooth bumps of height `length` and angular
// width `width` (radians) around each direction.
static double lobeRadius(const Vec3d& u, const Vec3dArray& directions, double length, double width) {
  double r = 1.0;
  for (const Vec3d& d : directions) {
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos gives NaN;
    // the clamp prevents that. Both u and d must have length 1 for this to be an angle.
    const double angle = std::acos(std::max(-1.0, std::min(1.0, dot(u, d))));
    // At the centre of a bump this adds the full length, and at one width away length / e. Bumps
    // add up, so directions only a few widths apart also raise the ground between them.
    r += length * std::exp(-(angle / width) * (angle / width));
  }
  return r;
}

// Rotates about z by an angle growing with the distance from the z axis:
// one-to-one, since each circle about the axis turns as a whole.
static Vec3d swirl(const Vec3d& p, double turnPerUnit) {
  // The turn keeps this distance and z as they were, so points at different distances cannot land
  // on each other. With 0.35 per unit, a fingertip 4.5 from the axis turns by 1.575 radians, about
  // a quarter turn, while the centre stays put.
  const double r = std::sqrt(p.x * p.x + p.y * p.y);
  const double angle = turnPerUnit * r;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  return {c * p.x - s * p.y, s * p.x + c * p.y, p.z};
}

TriangleMesh makeDumbbell(int level) {
  TriangleMesh mesh = makeIcosphere(level);
  constexpr double kHalfLength = 3.0;
  constexpr double kBall = 1.0;
  constexpr double kNeck = 0.12;
  for (Vec3d& p : mesh.positions) {
    const double t = p.x;
    const double a = std::fabs(t);
    // The neck covers |x| below 0.35 on the unit sphere and the balls begin at 0.6; the 0.25
    // between them is the ramp.
    const double blend = a < 0.35 ? 0.0 : a > 0.6 ? 1.0 : (a - 0.35) / 0.25;
    // Smoothstep has zero slope at both ends, so neck and balls meet without a crease. At a =
    // 0.475 blend and smooth are both 0.5 and girth is 0.12 + 0.88 * 0.5 = 0.56.
    const double smooth = blend * blend * (3.0 - 2.0 * blend);
    const double girth = kNeck + (kBall - kNeck) * smooth;
    p = Vec3d{kHalfLength * t, girth * p.y, girth * p.z};
  }
  return mesh;
}

TriangleMesh makeUTube(int level) {
  TriangleMesh mesh = makeIcosphere(level);
  constexpr double kHalfLength = 4.0;
  constexpr double kTubeRadius = 0.35;
  constexpr double kBendRadius = kHalfLength * 2.0 / kPi;  // half a turn over the length
  for (Vec3d& p : mesh.positions) {
    const double x = kHalfLength * p.x;
    const double y = kTubeRadius * p.y;
    // x runs from -4 to 4 and the bend radius is 8 / pi, about 2.55, so the angle runs from -pi/2
    // to pi/2.
    const double angle = x / kBendRadius;
    // y becomes an offset along the bend radius. It stays within 0.35, far below 2.55, so the
    // radius remains positive and the tube does not fold over at the inside of the bend.
    p = Vec3d{(kBendRadius + y) * std::sin(angle), (kBendRadius + y) * std::cos(angle),
              kTubeRadius * p.z};
  }
  return mesh;
}

TriangleMesh makeHand(int level) {
  TriangleMesh mesh = makeIcosphere(level);
  Vec3dArray fingers;
  // Degrees from +y towards +x: four fingers 30 degrees apart, then the thumb. That spacing is
  // 0.52 radians, about three bump widths of 0.17, which keeps the fingers distinct.
  for (double degrees : {-45.0, -15.0, 15.0, 45.0, -110.0}) {
    const double a = degrees * kPi / 180.0;
    fingers.push_back(Vec3d{std::sin(a), std::cos(a), 0.0});
  }
  for (Vec3d& p : mesh.positions) {
    // The radius must be taken while p is still a unit vector, before it is flattened to 0.45 in z
    // and swirled.
    const double r = lobeRadius(p, fingers, 3.5, 0.17);
    p = swirl(Vec3d{r * p.x, r * p.y, 0.45 * r * p.z}, 0.35);
  }
  return mesh;
}

TriangleMesh makeSpikyStar(int level) {
  TriangleMesh mesh = makeIcosphere(level);
  Vec3dArray spikes;
  for (int axis = 0; axis < 3; ++axis) {
    for (double sign : {-1.0, 1.0}) {
      // One component is set below, and the other two must be zero from Vec3d's default for d to
      // be a unit axis.
      Vec3d d;
      (axis == 0 ? d.x : axis == 1 ? d.y : d.z) = sign;
      spikes.push_back(d);
    }
  }
  for (double x : {-1.0, 1.0}) {
    for (double y : {-1.0, 1.0}) {
      for (double z : {-1.0, 1.0}) spikes.push_back(normalizeVector(Vec3d{x, y, z}));
    }
  }
  for (Vec3d& p : mesh.positions) {
    // The six axis spikes and eight diagonal ones are at least 54.7 degrees apart, about seven
    // widths, so the ball between them keeps a radius close to 1 while the tips reach about 3.5.
    const double r = lobeRadius(p, spikes, 2.5, 0.13);
    p = swirl(p * r, 0.4);
  }
  return mesh;
}

// The grid of a creature reaches this far beyond its parts' boxes.
constexpr double kCreatureMargin = 0.1;
// Fillets where limbs join a body, and where the parts of a limb meet.
constexpr double kBodyBlend = 0.08;
constexpr double kJointBlend = 0.02;
// Where thin limbs pass close to each other or to the body, a fillet
// smaller than the gap between them.
constexpr double kNarrowBlend = 0.012;
constexpr int kCreatureSmoothingPasses = 3;

// The padding keeps the surface off the edge of the grid, where it would be cut open. It also
// takes in parts that slightly overrun their box: the longest finger of the side-by-side hand ends
// at 0.62 + 0.75 + 0.06 = 1.43, above its box top of 1.4 but below the padded 1.5.
static ImplicitGrid makeCreatureGrid(Vec3d low, Vec3d high, double cell) {
  const Vec3d margin = {kCreatureMargin, kCreatureMargin, kCreatureMargin};
  return {low - margin, high + margin, cell};
}

// A limb of two capsules meeting at a joint, from `start` through `joint`
// to `end`, the radius going from `startRadius` to `endRadius`.
static double computeLimbField(Vec3d p, Vec3d start, Vec3d joint, Vec3d end, double startRadius,
                               double endRadius) {
  // Each capsule has one radius along its whole length, so thickness changes at the joint and the
  // fillet softens the step. A quadruped's leg is 0.06 thick above y = 0.4 and 0.045 below.
  return blendFields(computeCapsuleField(p, start, joint, startRadius),
                     computeCapsuleField(p, joint, end, endRadius), kJointBlend);
}

static double computeQuadrupedField(Vec3d p) {
  double body = computeCapsuleField(p, {-0.55, 0.95, 0.0}, {0.5, 0.95, 0.0}, 0.3);
  const double neck = computeCapsuleField(p, {0.5, 1.05, 0.0}, {0.85, 1.5, 0.0}, 0.12);
  double head = computeCapsuleField(p, {0.85, 1.56, 0.0}, {1.2, 1.42, 0.0}, 0.13);
  for (double side : {-1.0, 1.0}) {
    const double ear =
        computeCapsuleField(p, {0.85, 1.62, 0.06 * side}, {0.8, 1.85, 0.13 * side}, 0.03);
    head = blendFields(head, ear, kJointBlend);
  }
  body = blendFields(body, blendFields(neck, head, kJointBlend), kBodyBlend);
  // Larger than the field gets near the animal, so the first min takes the first leg. A plain min
  // joins the legs without fillets between them; the fillet comes when the set meets the body.
  double legs = 1e9;
  for (double x : {0.4, -0.45}) {
    for (double side : {-1.0, 1.0}) {
      const double z = 0.14 * side;
      legs = std::min(legs, computeLimbField(p, {x, 0.8, z}, {x + 0.04, 0.4, z}, {x, 0.02, z},
                                             0.06, 0.045));
    }
  }
  // The root lies about 0.255 from the end of the body's axis, inside its radius of 0.3. Limbs
  // have to start within or overlapping the body, or the mesh falls into separate pieces.
  const double tail = computeCapsuleField(p, {-0.8, 1.0, 0.0}, {-1.35, 0.55, 0.0}, 0.035);
  return blendFields(blendFields(body, legs, kBodyBlend), tail, kJointBlend);
}

TriangleMesh makeQuadruped(double cell) {
  // The box follows the numbers in the field: the head reaches x = 1.2 + 0.13 = 1.33, just under
  // 1.35. Moving or thickening a part means checking the box too.
  return makeImplicitSurface(computeQuadrupedField,
                             makeCreatureGrid({-1.4, 0.0, -0.32}, {1.35, 1.9, 0.32}, cell),
                             kCreatureSmoothingPasses);
}

// A capsule flattened front to back: its field in space squeezed along z
// by `depth` (an underestimate of the distance, as a field may be).
static double computeFlatCapsuleField(Vec3d p, Vec3d a, Vec3d b, double radius, double depth) {
  // Dividing z by depth thins the capsule: radius 0.16 with depth 0.65 is 0.104 from the middle to
  // the front. Multiplying by depth leaves the zero surface in place and keeps the value from
  // exceeding the true distance, provided depth is at most 1. The z of a and b would be squeezed
  // as well; callers pass 0.
  return depth * computeCapsuleField({p.x, p.y, p.z / depth}, a, b, radius);
}

static double computeStandingFigureField(Vec3d p) {
  constexpr double kTorsoDepth = 0.65;
  const double torso = blendFields(
      computeFlatCapsuleField(p, {0.0, 1.0, 0.0}, {0.0, 1.36, 0.0}, 0.16, kTorsoDepth),
      computeFlatCapsuleField(p, {-0.05, 0.9, 0.0}, {0.05, 0.9, 0.0}, 0.12, kTorsoDepth),
      kBodyBlend);
  const double shoulders = computeCapsuleField(p, {-0.2, 1.42, 0.0}, {0.2, 1.42, 0.0}, 0.07);
  const double neck = computeCapsuleField(p, {0.0, 1.45, 0.0}, {0.0, 1.6, 0.0}, 0.05);
  const double head = computeCapsuleField(p, {0.0, 1.64, 0.01}, {0.0, 1.72, 0.0}, 0.1);
  double body = blendFields(blendFields(torso, shoulders, kBodyBlend),
                            blendFields(neck, head, kJointBlend), kJointBlend);
  double arms = 1e9, legs = 1e9;
  for (double side : {-1.0, 1.0}) {
    // At the elbow the arm's inner side is at x = 0.25 - 0.045 = 0.205 and the torso's side at
    // 0.16, a gap of 0.045 before fillets.
    const double arm = computeLimbField(p, {0.22 * side, 1.42, 0.0}, {0.25 * side, 1.1, 0.0},
                                        {0.255 * side, 0.84, 0.02}, 0.045, 0.038);
    const double hand =
        computeCapsuleField(p, {0.255 * side, 0.84, 0.02}, {0.255 * side, 0.74, 0.03}, 0.032);
    arms = std::min(arms, blendFields(arm, hand, kJointBlend));
    const double leg = computeLimbField(p, {0.09 * side, 0.88, 0.0}, {0.095 * side, 0.5, 0.0},
                                        {0.095 * side, 0.07, 0.0}, 0.066, 0.05);
    const double foot =
        computeCapsuleField(p, {0.095 * side, 0.04, 0.0}, {0.095 * side, 0.035, 0.13}, 0.035);
    legs = std::min(legs, blendFields(leg, foot, kJointBlend));
  }
  // Legs and arms join with the narrow fillet because the wide one, 0.08, is larger than the gap
  // beside the arms and could close it.
  body = blendFields(body, legs, kNarrowBlend);
  return blendFields(body, arms, kNarrowBlend);
}

TriangleMesh makeStandingFigure(double cell) {
  return makeImplicitSurface(computeStandingFigureField,
                             makeCreatureGrid({-0.32, 0.0, -0.15}, {0.32, 1.85, 0.2}, cell),
                             kCreatureSmoothingPasses);
}

static double computeBipedField(Vec3d p) {
  const double body = computeCapsuleField(p, {-0.3, 1.1, 0.0}, {0.35, 1.25, 0.0}, 0.28);
  const double tail =
      computeLimbField(p, {-0.5, 1.1, 0.0}, {-1.1, 0.95, 0.0}, {-1.65, 0.7, 0.0}, 0.13, 0.03);
  const double neck = computeCapsuleField(p, {0.45, 1.35, 0.0}, {0.7, 1.7, 0.0}, 0.1);
  const double head = computeCapsuleField(p, {0.7, 1.78, 0.0}, {1.02, 1.7, 0.0}, 0.12);
  double whole = blendFields(blendFields(body, tail, kBodyBlend),
                             blendFields(neck, head, kJointBlend), kBodyBlend);
  double legs = 1e9, arms = 1e9;
  for (double side : {-1.0, 1.0}) {
    const double z = 0.17 * side;
    const double leg =
        computeLimbField(p, {0.0, 1.0, z}, {0.12, 0.55, z}, {-0.02, 0.12, z}, 0.1, 0.05);
    const double foot = computeCapsuleField(p, {-0.04, 0.05, z}, {0.2, 0.04, z}, 0.04);
    legs = std::min(legs, blendFields(leg, foot, kJointBlend));
    // Arms from the chest, bent forward and held a few hundredths off it.
    arms = std::min(arms, computeLimbField(p, {0.5, 1.2, 0.16 * side}, {0.62, 1.0, 0.2 * side},
                                           {0.74, 0.98, 0.17 * side}, 0.032, 0.025));
  }
  // The thighs' inner sides are 0.14 apart, enough for the wide fillet at the hips; the arms,
  // close to the chest, get the narrow one.
  whole = blendFields(whole, legs, kBodyBlend);
  return blendFields(whole, arms, kNarrowBlend);
}

TriangleMesh makeBiped(double cell) {
  return makeImplicitSurface(computeBipedField,
                             makeCreatureGrid({-1.7, 0.0, -0.34}, {1.16, 1.92, 0.34}, cell),
                             kCreatureSmoothingPasses);
}

static double computeSideBySideHandField(Vec3d p) {
  constexpr double kPalmDepth = 0.45;
  const double palm =
      computeFlatCapsuleField(p, {-0.2, 0.45, 0.0}, {0.2, 0.45, 0.0}, 0.26, kPalmDepth);
  const double wrist = computeFlatCapsuleField(p, {0.0, -0.5, 0.0}, {0.0, 0.2, 0.0}, 0.2, 0.8);
  double hand = blendFields(palm, wrist, kBodyBlend);
  // Four fingers of radius 0.07, 0.2 apart: gaps of 0.06 between them.
  double fingers = 1e9;
  const double lengths[4] = {0.6, 0.75, 0.7, 0.55};
  for (int f = 0; f < 4; ++f) {
    const double x = -0.3 + 0.2 * f;
    // The plain min leaves neighbouring fingers without a fillet between them, so no web grows in
    // the gaps. Each finger is rooted at y = 0.62, inside the palm.
    fingers = std::min(fingers, computeLimbField(p, {x, 0.62, 0.0}, {x, 0.62 + 0.5 * lengths[f], 0.01},
                                                 {x, 0.62 + lengths[f], 0.0}, 0.07, 0.06));
  }
  // The thumb runs up beside the palm, a few hundredths off its edge.
  const double thumb =
      computeLimbField(p, {0.36, 0.2, 0.02}, {0.55, 0.45, 0.04}, {0.58, 0.75, 0.04}, 0.07, 0.06);
  hand = blendFields(hand, fingers, kNarrowBlend);
  return blendFields(hand, thumb, kNarrowBlend);
}

TriangleMesh makeSideBySideHand(double cell) {
  return makeImplicitSurface(computeSideBySideHandField,
                             makeCreatureGrid({-0.5, -0.72, -0.2}, {0.7, 1.4, 0.2}, cell),
                             kCreatureSmoothingPasses);
}

static double computeCartoonFigureField(Vec3d p) {
  const double head = computeCapsuleField(p, {0.0, 1.42, 0.0}, {0.0, 1.48, 0.0}, 0.36);
  double body = computeCapsuleField(p, {0.0, 0.62, 0.0}, {0.0, 0.82, 0.0}, 0.3);
  // There is no neck: the head's underside at 1.06 dips below the body's top at 1.12, and the
  // fillet rounds that overlap.
  body = blendFields(body, head, kBodyBlend);
  for (double side : {-1.0, 1.0}) {
    const double ear =
        computeFlatCapsuleField(p, {0.3 * side, 1.82, 0.0}, {0.32 * side, 1.84, 0.0}, 0.14, 0.4);
    const double arm = computeLimbField(p, {0.25 * side, 0.95, 0.0}, {0.5 * side, 0.8, 0.05},
                                        {0.6 * side, 0.62, 0.08}, 0.08, 0.07);
    const double leg = computeLimbField(p, {0.13 * side, 0.45, 0.0}, {0.14 * side, 0.25, 0.0},
                                        {0.14 * side, 0.1, 0.0}, 0.11, 0.1);
    const double foot = computeCapsuleField(p, {0.14 * side, 0.08, 0.0}, {0.15 * side, 0.08, 0.2}, 0.08);
    // Parts are blended straight into the running body, not gathered with min first, so those of
    // the second side also get fillets against those of the first.
    body = blendFields(body, ear, kJointBlend);
    body = blendFields(body, arm, kBodyBlend);
    body = blendFields(body, blendFields(leg, foot, kJointBlend), kBodyBlend);
  }
  return body;
}

TriangleMesh makeCartoonFigure(double cell) {
  return makeImplicitSurface(computeCartoonFigureField,
                             makeCreatureGrid({-0.7, 0.0, -0.38}, {0.7, 2.0, 0.38}, cell),
                             kCreatureSmoothingPasses);
}

//      7-------6
//     /|      /|     z up, y back; faces listed counter-clockwise
//    4-------5 |     seen from outside
//    | 3-----|-2
//    |/      |/
//    0-------1
TriangleMesh makeCube() {
  TriangleMesh mesh;
  // makeCubesSharingEdge relies on this order: it fuses corners 0 and 4 of one cube with corners 2
  // and 6 of another.
  mesh.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                    {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  mesh.triangles = {0, 2, 1, 0, 3, 2,   // bottom
                    4, 5, 6, 4, 6, 7,   // top
                    0, 1, 5, 0, 5, 4,   // front
                    1, 2, 6, 1, 6, 5,   // right
                    2, 3, 7, 2, 7, 6,   // back
                    3, 0, 4, 3, 4, 7};  // left
  return mesh;
}

//        c          base a b c in z = 0; top apex t = middle of a-b
//       / \\         (so a b t has zero area), bottom apex s below.
//      a--t--b
TriangleMesh makeFlatTopBipyramid() {
  TriangleMesh mesh;
  mesh.positions = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {1, 0, 0}, {0.5, 0.5, -1}};
  const int a = 0, b = 1, c = 2, t = 3, s = 4;
  // The zero-area face t, a, b has to be listed: it joins edges a-t and t-b to a-b, and without it
  // the surface would have a slit there.
  mesh.triangles = {t, b, c, t, c, a, t, a, b,  // flat top, facing up
                    b, a, s, c, b, s, a, c, s};
  return mesh;
}

TriangleMesh makeTwoTetrahedra() {
  TriangleMesh mesh;
  mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                    {3, 0, 0}, {4, 0, 0}, {3, 1, 0}, {3, 0, 1}};
  // The second piece repeats the first with indices raised by 4 and x by 3, so the two share no
  // vertex.
  mesh.triangles = {0, 2, 1, 0, 1, 3, 1, 2, 3, 2, 0, 3,
                    4, 6, 5, 4, 5, 7, 5, 6, 7, 6, 4, 7};
  return mesh;
}

// Vertex (i, j) is stored at i * tube + j. Both counts should be at least 3: with 2, the wrap
// would join the same two rings twice and put edges in four faces.
TriangleMesh makeTorus(int around, int tube) {
  TriangleMesh mesh;
  for (int i = 0; i < around; ++i) {
    const double u = 2.0 * kPi * i / around;
    for (int j = 0; j < tube; ++j) {
      const double v = 2.0 * kPi * j / tube;
      const double r = 1.0 + 0.4 * std::cos(v);
      mesh.positions.push_back(Vec3d{r * std::cos(u), r * std::sin(u), 0.4 * std::sin(v)});
    }
  }
  for (int i = 0; i < around; ++i) {
    for (int j = 0; j < tube; ++j) {
      const int a = i * tube + j;
      // The modulo closes the ring: with around = 4 and tube = 3, the quads of i = 3 connect to
      // vertices 0 to 2 instead of running past the end.
      const int b = ((i + 1) % around) * tube + j;
      const int c = ((i + 1) % around) * tube + (j + 1) % tube;
      const int d = i * tube + (j + 1) % tube;
      mesh.triangles.insert(mesh.triangles.end(), {a, b, c, a, c, d});
    }
  }
  return mesh;
}

TriangleMesh makeCubesSharingEdge() {
  TriangleMesh mesh = makeCube();
  // The second cube is the first moved by (1, 1, 0): its edge from (1, 1, 0)
  // to (1, 1, 1) is the first cube's edge 2-6.
  const TriangleMesh cube = makeCube();
  // Maps a corner of the second cube to its place in the joined mesh. Corners 0 and 4 reuse
  // vertices 2 and 6, and the other six are appended from 8 on, giving 14 vertices.
  IntArray index(cube.positions.size());
  for (size_t i = 0; i < cube.positions.size(); ++i) {
    if (i == 0 || i == 4) {
      index[i] = i == 0 ? 2 : 6;
      continue;
    }
    const Vec3d& p = cube.positions[i];
    index[i] = static_cast<int>(mesh.positions.size());
    mesh.positions.push_back(Vec3d{p.x + 1, p.y + 1, p.z});
  }
  // Sharing the indices, not just the positions, is what makes it one edge: two faces of each cube
  // now use 2-6.
  for (int corner : cube.triangles) mesh.triangles.push_back(index[corner]);
  return mesh;
}
