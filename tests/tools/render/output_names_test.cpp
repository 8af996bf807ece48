/*
 * Checks how an output name pattern is judged and filled in. formatOutputName puts the frame index
 * and the morph parameter into a pattern, checkOutputPattern refuses malformed ones with a
 * message, and patternNamesFrames tells whether the name varies by frame.
 */
#include "tools/render/output_names.h"

#include <gtest/gtest.h>

namespace {

TEST(OutputNames, FormatsIndexAndMorphParameterPlaceholders) {
  struct Case {
    const char* pattern;
    int index;
    double t;
    const char* expected;
  };
  static const Case kCases[] = {
      {"out/frame%d.png", 7, 0.5, "out/frame7.png"},
      {"f%03d.png", 7, 0.5, "f007.png"},
      {"f%3d.png", 7, 0.5, "f  7.png"},
      {"f%02d.png", 123, 0.5, "f123.png"},
      {"t{t}.png", 0, 0.25, "t0.25.png"},
      {"{t}-{t}-%d", 2, 1.0, "1-1-2"},
      {"100%%_%d.png", 3, 0.0, "100%_3.png"},
      {"still.png", 4, 0.3, "still.png"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pattern);
    std::string error;
    // ASSERT ends the test at a refused pattern, so formatOutputName runs here just on patterns
    // the checker accepts.
    ASSERT_TRUE(checkOutputPattern(c.pattern, error)) << error;
    EXPECT_EQ(formatOutputName(c.pattern, c.index, c.t), c.expected);
  }
}

TEST(OutputNames, WidestIndexKeepsEveryDigit) {
  static const int kIndices[] = {0, 12, 99999};
  for (int index : kIndices) {
    SCOPED_TRACE(index);
    const std::string digits = std::to_string(index);
    // A width of 99 leaves 99 minus the digit count for zeros: index 12 gets 97 zeros before its
    // two digits.
    const std::string expected = "f" + std::string(99 - digits.size(), '0') + digits + ".png";
    EXPECT_EQ(formatOutputName("f%099d.png", index, 0.0), expected);
  }
}

TEST(OutputNames, RejectsPercentSequencesOtherThanTheIndex) {
  // The sequence may be cut short, end in another letter or carry a three-digit width; the empty
  // pattern fails too.
  static const char* const kBadPatterns[] = {"f%s.png", "f%.png", "f%", "f%5x", "f%123d", ""};
  for (const char* pattern : kBadPatterns) {
    SCOPED_TRACE(pattern);
    std::string error;
    EXPECT_FALSE(checkOutputPattern(pattern, error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(OutputNames, KnowsWhetherAPatternNamesEachFrame) {
  EXPECT_TRUE(patternNamesFrames("a%d.png"));
  EXPECT_TRUE(patternNamesFrames("a%04d.png"));
  EXPECT_TRUE(patternNamesFrames("a{t}.png"));
  EXPECT_FALSE(patternNamesFrames("a.png"));
  EXPECT_FALSE(patternNamesFrames("100%%.png"));
}

}  // namespace
