#pragma once

#include "core/vec3d.h"

// The two shapes of the default scene. Both are star-shaped around the
// origin: the surface is r(d) * d for every unit direction d, with a
// smooth radius function r, so every ray from the origin meets it once and
// radial projection places any point on it.
constexpr int kVenusShape = 0; // smooth rounded body with a head and neck
constexpr int kTigerShape = 1; // star of eight big and six small lobes
constexpr int kShapeCount = 2;

// Largest radius of either shape; the scaled model stays inside the view.
constexpr double kShapeMaxRadius = 0.75;

// Radius of `shape` along the ray from the origin through `toward`, any
// non-zero vector.
double computeShapeRadius(int shape, Vec3d toward);

// The point of `shape` on the ray from the origin through `toward`:
// computeShapeRadius times the unit direction. Equal inputs give equal bits.
Vec3d computeShapePoint(int shape, Vec3d toward);

// Unit outward normal of the smooth surface of `shape` at the point on the
// ray through `toward`, from the analytic gradient of the radius.
Vec3d computeSurfaceNormal(int shape, Vec3d toward);

// computeSurfaceNormal tilted by the shape's fine relief, a procedural
// height field whose features are a few hundredths of a model unit wide,
// finer than the level-5 grid: hammered dimples on venus, wavy stripes on
// the tiger. This is the normal the normal maps store. Unit length.
Vec3d computeReliefNormal(int shape, Vec3d toward);
