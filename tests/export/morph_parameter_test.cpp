/*
 * Checks that formatMorphParameter rounds to four decimals, strips trailing zeros and drops the
 * sign of negative zero.
 */
#include "export/morph_parameter.h"

#include <gtest/gtest.h>

namespace {

TEST(MorphParameter, AtMostFourDecimalsAndNoTrailingZeros) {
  struct Case {
    double t;
    const char* expected;
  };
  // Rounding noise such as 0.30000000000000004 must not show.
  static const Case kCases[] = {
      {0.0, "0"},       {1.0, "1"},          {0.1, "0.1"},
      {0.25, "0.25"},   {0.30000000000000004, "0.3"}, {0.99, "0.99"},
      {0.12345, "0.1235"}, {1.0000000000000007, "1"}, {-0.0, "0"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(formatMorphParameter(c.t), c.expected);
  }
}

}  // namespace
