#pragma once

#include <string>

#include "import/correspondence.h"

// Poses of the input meshes. The viewer's up is +y and its camera looks
// from +z; many files are made with +z up instead (scans, CAD, some
// modelling programs), so a model is stood up by naming the axis of the
// file that should point up.
enum class UpAxis { kPlusX, kMinusX, kPlusY, kMinusY, kPlusZ, kMinusZ };

// Reads "x", "y", "z", "-x", "-y" or "-z" ("+x" and so on too). Returns
// false, leaving `axis`, for any other text.
bool parseUpAxis(const std::string& text, UpAxis& axis);

// The quarter or half turn that takes `axis` onto +y. A +z-up model turns
// about x, so that its -y side (the front in that convention) faces the
// camera; a +x-up or -x-up model turns about z, a -y-up one about x.
Rotation makeUpTurn(UpAxis axis);
