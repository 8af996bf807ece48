/*
 * Checks and expands the file name patterns that give each frame its own name. matchPlaceholder is
 * the one place that knows the syntax; the three public functions walk the pattern with it from
 * left to right, so checking and formatting agree on where each placeholder ends.
 * checkOutputPattern has to accept a pattern before formatOutputName gets it.
 */
#include "tools/render/output_names.h"

#include <cassert>
#include <cctype>
#include <cstdio>

namespace {

constexpr const char* kTPlaceholder = "{t}";
constexpr std::size_t kTPlaceholderLength = 3;
constexpr int kMaxIndexWidthDigits = 2;
// Room for the widest index a pattern can ask for (two width digits, so 99
// characters) and for any int.
constexpr int kIndexTextSize = 128;

// One recognised placeholder at a position of the pattern.
enum class Placeholder { none, index, time, percent, invalid };

struct PlaceholderMatch {
  Placeholder kind = Placeholder::none;
  std::size_t length = 0; // characters of the pattern it covers
  bool zeroPadded = false;
  int width = 0;
};

// Needs at < pattern.size(). compare shortens its range at the end of the pattern, so a cut-off
// "{t" is no match and stays ordinary text.
PlaceholderMatch matchPlaceholder(const std::string& pattern, std::size_t at) {
  PlaceholderMatch match;
  if (pattern.compare(at, kTPlaceholderLength, kTPlaceholder) == 0) {
    match.kind = Placeholder::time;
    match.length = kTPlaceholderLength;
    return match;
  }
  if (pattern[at] != '%') return match;
  std::size_t next = at + 1;
  if (next < pattern.size() && pattern[next] == '%') {
    match.kind = Placeholder::percent;
    match.length = 2;
    return match;
  }
  // The first 0 is the padding flag, not part of the width: "%04d" gives zeroPadded and width 4.
  if (next < pattern.size() && pattern[next] == '0') {
    match.zeroPadded = true;
    ++next;
  }
  int digits = 0;
  // Stopping after two digits keeps the width at 99 or less, within kIndexTextSize. In "%100d" the
  // width reads as 10, the next character is '0' instead of 'd', and the match is invalid.
  while (next < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[next])) &&
         digits < kMaxIndexWidthDigits) {
    match.width = match.width * 10 + (pattern[next] - '0');
    ++next;
    ++digits;
  }
  if (next < pattern.size() && pattern[next] == 'd') {
    match.kind = Placeholder::index;
    match.length = next + 1 - at;
    return match;
  }
  match.kind = Placeholder::invalid;
  match.length = 1;
  return match;
}

}  // namespace

bool checkOutputPattern(const std::string& pattern, std::string& error) {
  if (pattern.empty()) {
    error = "--out: the file pattern is empty";
    return false;
  }
  for (std::size_t at = 0; at < pattern.size();) {
    PlaceholderMatch match = matchPlaceholder(pattern, at);
    if (match.kind == Placeholder::invalid) {
      error = "--out: pattern \"" + pattern + "\": '%' at character " + std::to_string(at + 1) +
              " is not %d, %0Nd, %Nd or %%";
      return false;
    }
    // Ordinary characters match with length 0, so they need a step of 1; adding the length would
    // loop forever.
    at += match.kind == Placeholder::none ? 1 : match.length;
  }
  return true;
}

bool patternNamesFrames(const std::string& pattern) {
  for (std::size_t at = 0; at < pattern.size();) {
    PlaceholderMatch match = matchPlaceholder(pattern, at);
    if (match.kind == Placeholder::index || match.kind == Placeholder::time) return true;
    at += match.kind == Placeholder::none ? 1 : match.length;
  }
  return false;
}

std::string formatOutputName(const std::string& pattern, int frameIndex, double t) {
  std::string name;
  for (std::size_t at = 0; at < pattern.size();) {
    PlaceholderMatch match = matchPlaceholder(pattern, at);
    switch (match.kind) {
      case Placeholder::none:
        name += pattern[at];
        ++at;
        // Skips the shared step after the switch, as this case has already advanced.
        continue;
      case Placeholder::time:
        name += formatMorphParameter(t);
        break;
      case Placeholder::percent:
        name += '%';
        break;
      case Placeholder::index: {
        char digits[kIndexTextSize];
        // The * takes the width from the argument: width 4 and frame 7 give "0007" with zero
        // padding and "   7" without. A width of 0 prints the bare number, and a number longer
        // than the width is not cut.
        std::snprintf(digits, sizeof digits, match.zeroPadded ? "%0*d" : "%*d", match.width,
                      frameIndex);
        name += digits;
        break;
      }
      case Placeholder::invalid:
        // With assertions compiled out the '%' is copied as it stands, and its length of 1 keeps
        // the loop moving.
        assert(false && "formatOutputName needs a pattern that checkOutputPattern accepts");
        name += pattern[at];
        break;
    }
    at += match.length;
  }
  return name;
}
