#include "import/pose.h"

// Each axis with its turn onto +y, exact (entries 0 and +-1 only).
struct UpAxisName {
  const char* text;
  const char* signedText;
  UpAxis axis;
  Rotation turn;
};

static const UpAxisName kUpAxisNames[] = {
    {"x", "+x", UpAxis::kPlusX, {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}}},   // about z, a quarter
    {"-x", "-x", UpAxis::kMinusX, {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}}}, // about z, back
    {"y", "+y", UpAxis::kPlusY, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
    {"-y", "-y", UpAxis::kMinusY, {{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}}}, // about x, a half
    {"z", "+z", UpAxis::kPlusZ, {{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}}},   // about x, back
    {"-z", "-z", UpAxis::kMinusZ, {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}}}, // about x, a quarter
};

bool parseUpAxis(const std::string& text, UpAxis& axis) {
  for (const UpAxisName& name : kUpAxisNames) {
    if (text == name.text || text == name.signedText) {
      axis = name.axis;
      return true;
    }
  }
  return false;
}

Rotation makeUpTurn(UpAxis axis) {
  for (const UpAxisName& name : kUpAxisNames) {
    if (name.axis == axis) return name.turn;
  }
  return Rotation();
}
