#pragma once

#include <string>

#include "mesh/mesh.h"
#include "tests/support/mesh_files.h"  // the open box, the NaN tetrahedron and the file writers

// Closed meshes drawn by formula for the mesh tests and benchmarks. Every
// shape is a subdivided icosahedron pushed through a smooth one-to-one map
// of space, so it stays closed, manifold, genus 0 and outward-facing; the
// level sets the size: 10 * 4^level + 2 vertices.

// Unit sphere, faces counter-clockwise seen from outside.
TriangleMesh makeIcosphere(int level);

// Two balls joined by a long thin neck along x.
TriangleMesh makeDumbbell(int level);

// A tube bent through half a turn into a U.
TriangleMesh makeUTube(int level);

// A flat palm with four long fingers and a thumb, curled sideways.
TriangleMesh makeHand(int level);

// A ball with fourteen long sharp spikes, swirled about z so the spikes
// curve.
TriangleMesh makeSpikyStar(int level);

// Shapes with limbs side by side, drawn as implicit surfaces
// (implicit_surface.h) rather than deformed spheres. `cell` is the grid's
// cell in model units; the defaults give 10,000 to 40,000 vertices, a
// coarser cell a smaller mesh of the same shape (about four times fewer
// vertices per doubling). Closed, manifold, genus 0, outward.
constexpr double kQuadrupedCell = 0.026;
constexpr double kStandingFigureCell = 0.016;

// A four-legged animal about 2.6 long, standing on y = 0 facing +x: a
// body, four thin legs in pairs side by side, a thin tail, a neck, a head
// with two ears.
TriangleMesh makeQuadruped(double cell = kQuadrupedCell);

// A standing figure about 1.8 tall on y = 0 facing +z, its arms hanging
// close beside the body (gaps of about two hundredths between arm and
// torso, and between the thighs).
TriangleMesh makeStandingFigure(double cell = kStandingFigureCell);

constexpr double kBipedCell = 0.024;
constexpr double kSideBySideHandCell = 0.019;
constexpr double kCartoonFigureCell = 0.026;

// A two-legged animal about 2.8 long, standing on y = 0 facing +x: a
// body, two legs with thick thighs and thin shins, feet, a long tapering
// tail, a neck, a head, and two short thin arms held close to the chest.
TriangleMesh makeBiped(double cell = kBipedCell);

// An open hand about 2.2 tall, fingers up (+y), palm facing +z: a flat
// palm on a wrist, four fingers side by side with gaps of about six
// hundredths between them, and a thumb held against the palm's side.
TriangleMesh makeSideBySideHand(double cell = kSideBySideHandCell);

// A cartoon figure about 1.9 tall on y = 0 facing +z: a large head with
// two round ears, a round body, short arms held out and down, short legs
// with big feet.
TriangleMesh makeCartoonFigure(double cell = kCartoonFigureCell);

// A unit cube, twelve triangles, outward.
TriangleMesh makeCube();

// A closed double pyramid whose top apex sits on the middle of a base
// edge: one face of zero area and two flat ones. Outward.
TriangleMesh makeFlatTopBipyramid();

// Bad inputs for the checks, each with its flaw named.
TriangleMesh makeTwoTetrahedra();        // two separate closed pieces
TriangleMesh makeTorus(int around, int tube);  // closed, one handle
TriangleMesh makeCubesSharingEdge();     // one edge in four faces
