/*
 * Rounds through snprintf, then trims the text: 0.2500 becomes 0.25 and 1.0000 becomes 1.
 */
#include "export/morph_parameter.h"

#include <cstdio>

constexpr int kMorphParameterDecimals = 4;
constexpr int kTextSize = 64;

std::string formatMorphParameter(double t) {
  char text[kTextSize];
  std::snprintf(text, sizeof text, "%.*f", kMorphParameterDecimals, t);
  std::string result = text;
  std::size_t point = result.find('.');
  if (point != std::string::npos) {
    while (result.back() == '0') result.pop_back();
    if (result.back() == '.') result.pop_back();
  }
  // A tiny negative such as -0.00001 prints as -0.0000 and trims to -0.
  if (result == "-0") result = "0";
  return result;
}
