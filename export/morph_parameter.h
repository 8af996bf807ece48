#pragma once

#include <string>

// t with at most four decimals and no trailing zeros: "0", "0.1", "0.25",
// "1". Only digits and '.' appear, so the contact-sheet font can draw it.
// The OBJ header, frame file names and sheet labels all write t this way.
std::string formatMorphParameter(double t);
