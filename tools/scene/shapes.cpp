#include "tools/scene/shapes.h"

#include <cassert>
#include <cmath>

#include "core/vec3d_math.h"

// Venus: an ellipsoid with a head bump on top and a neck just below it.
constexpr double kVenusAxisX = 0.56;
constexpr double kVenusAxisY = 0.6;
constexpr double kVenusAxisZ = 0.5;
constexpr double kVenusHeadHeight = 0.12;    // extra radius straight up
constexpr double kVenusHeadSharpness = 5.0;  // falloff of the head with 1 - d.y
constexpr double kVenusNeckDepth = 0.05;     // radius taken away at the neck
constexpr double kVenusNeckLevel = 0.62;     // d.y of the neck
constexpr double kVenusNeckSharpness = 30.0; // falloff of the neck with (d.y - level)^2
// Venus relief: a hammered look from four plane waves of slightly
// different wavelengths running in unrelated directions; wave i adds
// (tilt / f_i) sin(f_i p.a_i + phase_i) to the height.
constexpr int kVenusWaveCount = 4;
constexpr double kVenusWaveTilt = 0.12; // normal tilt of one wave at its steepest

// Tiger: a ball with big lobes towards the cube corners and small ones
// along the axes.
constexpr double kTigerBaseRadius = 0.38;
constexpr double kTigerBigLobeHeight = 0.33;
constexpr double kTigerBigLobeSharpness = 12.0;   // falloff with 1 - d.a
constexpr double kTigerSmallLobeHeight = 0.1;
constexpr double kTigerSmallLobeSharpness = 14.0;
// Tiger relief: wavy stripes across the y axis, sin(f phi) with
// phi = y + w sin(k x) cos(k z).
constexpr double kTigerStripeWavelength = 0.1;
constexpr double kTigerStripeWaviness = 0.06;
constexpr double kTigerStripeWaveFrequency = 9.0;
constexpr double kTigerStripeTilt = 0.45;

constexpr double kTwoPi = 6.283185307179586;
constexpr int kBigLobeCount = 8;
constexpr int kSmallLobeCount = 6;
constexpr double kInvSqrt3 = 0.57735026918962576;

static const Vec3d kBigLobeAxes[kBigLobeCount] = {
    {kInvSqrt3, kInvSqrt3, kInvSqrt3},   {-kInvSqrt3, kInvSqrt3, kInvSqrt3},
    {kInvSqrt3, -kInvSqrt3, kInvSqrt3},  {-kInvSqrt3, -kInvSqrt3, kInvSqrt3},
    {kInvSqrt3, kInvSqrt3, -kInvSqrt3},  {-kInvSqrt3, kInvSqrt3, -kInvSqrt3},
    {kInvSqrt3, -kInvSqrt3, -kInvSqrt3}, {-kInvSqrt3, -kInvSqrt3, -kInvSqrt3}};
struct PlaneWave {
  Vec3d direction; // unit
  double wavelength;
  double phase;
};
static const PlaneWave kVenusWaves[kVenusWaveCount] = {
    {{0.2672612419124244, 0.5345224838248488, 0.8017837257372732}, 0.050, 0.0},
    {{-0.8017837257372732, 0.2672612419124244, 0.5345224838248488}, 0.061, 1.3},
    {{0.5345224838248488, -0.8017837257372732, 0.2672612419124244}, 0.055, 2.1},
    {{0.3015113445777636, 0.3015113445777636, -0.9045340337332909}, 0.068, 0.7}};
static const Vec3d kSmallLobeAxes[kSmallLobeCount] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                                      {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};

// The radius function at a unit direction and its gradient, taken as a
// function of the three coordinates (only the tangential part matters).
struct RadialSample {
  double radius = 0.0;
  Vec3d gradient;
};

static RadialSample sampleVenus(Vec3d d) {
  const double ax2 = kVenusAxisX * kVenusAxisX;
  const double ay2 = kVenusAxisY * kVenusAxisY;
  const double az2 = kVenusAxisZ * kVenusAxisZ;
  const double q = d.x * d.x / ax2 + d.y * d.y / ay2 + d.z * d.z / az2;
  const double ellipsoid = 1.0 / std::sqrt(q);
  const double ellipsoidSlope = -ellipsoid / q; // 2 d(q^-1/2)/dq, as dq/dx = 2x / ax2
  const double head = kVenusHeadHeight * std::exp(kVenusHeadSharpness * (d.y - 1.0));
  const double neckOffset = d.y - kVenusNeckLevel;
  const double neck =
      kVenusNeckDepth * std::exp(-kVenusNeckSharpness * neckOffset * neckOffset);
  RadialSample sample;
  sample.radius = ellipsoid + head - neck;
  sample.gradient = {ellipsoidSlope * d.x / ax2,
                     ellipsoidSlope * d.y / ay2 + kVenusHeadSharpness * head +
                         2.0 * kVenusNeckSharpness * neckOffset * neck,
                     ellipsoidSlope * d.z / az2};
  return sample;
}

static void addLobes(Vec3d d, const Vec3d* axes, int count, double height, double sharpness,
                     RadialSample& sample) {
  for (int i = 0; i < count; ++i) {
    const double lobe = height * std::exp(sharpness * (dot(d, axes[i]) - 1.0));
    sample.radius += lobe;
    sample.gradient += axes[i] * (sharpness * lobe);
  }
}

static RadialSample sampleTiger(Vec3d d) {
  RadialSample sample;
  sample.radius = kTigerBaseRadius;
  addLobes(d, kBigLobeAxes, kBigLobeCount, kTigerBigLobeHeight, kTigerBigLobeSharpness, sample);
  addLobes(d, kSmallLobeAxes, kSmallLobeCount, kTigerSmallLobeHeight, kTigerSmallLobeSharpness,
           sample);
  return sample;
}

static RadialSample sampleShape(int shape, Vec3d d) {
  assert((shape == kVenusShape || shape == kTigerShape) && "unknown shape");
  return shape == kVenusShape ? sampleVenus(d) : sampleTiger(d);
}

// Surface S = {r(d) d}: the gradient of |p| - r(p / |p|) at p = r d is
// d - (g - (g.d) d) / r, with g the gradient of r.
static Vec3d computeNormalFromSample(Vec3d d, const RadialSample& sample) {
  const Vec3d tangential = sample.gradient - d * dot(sample.gradient, d);
  return normalizeVector(d - tangential * (1.0 / sample.radius));
}

// Gradient of the relief height field at surface point p, scaled so that
// its length is the tilt it gives the normal.
static Vec3d computeReliefGradient(int shape, Vec3d p) {
  if (shape == kVenusShape) {
    Vec3d gradient;
    for (const PlaneWave& wave : kVenusWaves) {
      const double f = kTwoPi / wave.wavelength;
      const double slope = std::cos(f * dot(p, wave.direction) + wave.phase);
      gradient += wave.direction * (kVenusWaveTilt * slope);
    }
    return gradient;
  }
  const double f = kTwoPi / kTigerStripeWavelength;
  const double k = kTigerStripeWaveFrequency;
  const double w = kTigerStripeWaviness;
  const double skx = std::sin(k * p.x), ckx = std::cos(k * p.x);
  const double skz = std::sin(k * p.z), ckz = std::cos(k * p.z);
  const double phi = p.y + w * skx * ckz;
  const Vec3d phiGradient = {w * k * ckx * ckz, 1.0, -w * k * skx * skz};
  return phiGradient * (kTigerStripeTilt * std::cos(f * phi));
}

double computeShapeRadius(int shape, Vec3d toward) {
  return sampleShape(shape, normalizeVector(toward)).radius;
}

Vec3d computeShapePoint(int shape, Vec3d toward) {
  const Vec3d d = normalizeVector(toward);
  return d * sampleShape(shape, d).radius;
}

Vec3d computeSurfaceNormal(int shape, Vec3d toward) {
  const Vec3d d = normalizeVector(toward);
  return computeNormalFromSample(d, sampleShape(shape, d));
}

Vec3d computeReliefNormal(int shape, Vec3d toward) {
  const Vec3d d = normalizeVector(toward);
  const RadialSample sample = sampleShape(shape, d);
  const Vec3d n = computeNormalFromSample(d, sample);
  const Vec3d g = computeReliefGradient(shape, d * sample.radius);
  const Vec3d tangential = g - n * dot(g, n);
  return normalizeVector(n - tangential);
}
