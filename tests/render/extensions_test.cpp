/*
 * Checks extension lookup, entry-point lookup and GL error reporting against a live context. The
 * extension tests split the driver's own string into tokens and use exact comparison as the
 * reference, so they hold on any driver with at least three extensions. The error tests raise GL
 * errors on purpose and compare what `reportGlError` writes to stderr, one call at a time.
 */
#include "render/extensions.h"

#include <sstream>
#include <string>
#include <vector>

#include "render/gl.h"
#include "tests/support/gl_test.h"

namespace {

// `glGetString` needs a current context, so this is called from tests built on `GlTest`. Splitting
// on whitespace means a trailing space adds no empty token.
std::vector<std::string> extensionTokens() {
  std::vector<std::string> tokens;
  std::istringstream all(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));
  for (std::string token; all >> token;) tokens.push_back(token);
  return tokens;
}

bool isToken(const std::vector<std::string>& tokens, const std::string& name) {
  for (const std::string& token : tokens) {
    if (token == name) return true;
  }
  return false;
}

using ExtensionsTest = GlTest;

TEST_F(ExtensionsTest, IsExtensionSupportedMatchesWholeTokensOnly) {
  const std::vector<std::string> tokens = extensionTokens();
  ASSERT_GT(tokens.size(), 2u);
  // Samples at most eight tokens: 100 tokens give a step of 13, from 0 to 91. The added 1 keeps
  // the step above zero for short lists.
  for (size_t k = 0; k < tokens.size(); k += tokens.size() / 8 + 1) {
    const std::string& token = tokens[k];
    SCOPED_TRACE(token);
    EXPECT_TRUE(isExtensionSupported(token.c_str()));
    const std::string prefix = token.substr(0, token.size() - 1);
    // A shortened name may itself be a listed extension, so the answer is compared with `isToken`
    // and not with false.
    EXPECT_EQ(isExtensionSupported(prefix.c_str()), isToken(tokens, prefix));
    const std::string longer = token + "_more";
    EXPECT_EQ(isExtensionSupported(longer.c_str()), isToken(tokens, longer));
    const std::string inner = token.substr(1);
    EXPECT_EQ(isExtensionSupported(inner.c_str()), isToken(tokens, inner));
  }
  EXPECT_TRUE(isExtensionSupported(tokens.back().c_str()));
  // Two names joined by a space can occur in the extension string as they stand, so a plain
  // substring search would wrongly accept them.
  const std::string twoTokens = tokens[0] + " " + tokens[1];
  EXPECT_FALSE(isExtensionSupported(twoTokens.c_str()));
  EXPECT_FALSE(isExtensionSupported(""));
  EXPECT_FALSE(isExtensionSupported(nullptr));
  EXPECT_FALSE(isExtensionSupported("GL_PRELUNE_no_such_extension"));
}

TEST_F(ExtensionsTest, LookupProcAddressUsesTheContextsQuery) {
  EXPECT_NE(lookupProcAddress("glActiveTextureARB"), nullptr);
  EXPECT_EQ(lookupProcAddress(nullptr), nullptr);
}

// Captures stderr around a single call, so each use shows what one call reports.
std::string reportOnce() {
  testing::internal::CaptureStderr();
  reportGlError();
  return testing::internal::GetCapturedStderr();
}

TEST_F(ExtensionsTest, ReportGlErrorWritesNothingWithoutAnError) {
  EXPECT_EQ(reportOnce(), "");
}

TEST_F(ExtensionsTest, ReportGlErrorReportsOnePendingErrorPerCall) {
  glEnable(0xFFFF);  // no such capability
  EXPECT_EQ(reportOnce(), "OpenGL error: invalid enumerant\n");
  // The empty second report shows that the first call also cleared the error.
  EXPECT_EQ(reportOnce(), "");
}

TEST_F(ExtensionsTest, ReportGlErrorNeedsOneCallPerPendingError) {
  glEnable(0xFFFF);              // GL_INVALID_ENUM
  // The negative count is rejected with an error, so nothing is written through the null pointer.
  glGenTextures(-1, nullptr);    // GL_INVALID_VALUE; a driver may keep only the first
  EXPECT_EQ(reportOnce(), "OpenGL error: invalid enumerant\n");
  const std::string second = reportOnce();
  EXPECT_TRUE(second.empty() || second == "OpenGL error: invalid value\n") << second;
  // Two calls must have drained both errors, whether the driver kept one or two.
  EXPECT_EQ(reportOnce(), "");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
