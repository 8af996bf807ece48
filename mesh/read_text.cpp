/*
 * Splits a text buffer into tokens without copying: each returned view points into the caller's
 * buffer, which must outlive it. The line count rises only in skipLine, so the other scans stop at
 * a newline and leave it unread. The number parsers then accept a whole token or fail.
 */
#include "mesh/read_text.h"

#include <charconv>

constexpr size_t kQuotedTokenLength = 24; // characters of a bad token shown in a message

static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

TextCursor makeTextCursor(const char* data, size_t size, char commentMark) {
  TextCursor cursor;
  cursor.at = data;
  cursor.end = data + size;
  cursor.commentMark = commentMark;
  return cursor;
}

bool reachLineEnd(TextCursor& cursor) {
  while (cursor.at < cursor.end && isBlank(*cursor.at)) ++cursor.at;
  // The mark counts only where a token would start: with '#', "a#b" stays one token. Without the
  // '\0' test, a zero byte in the data would begin a comment.
  if (cursor.at < cursor.end && cursor.commentMark != '\0' && *cursor.at == cursor.commentMark) {
    while (cursor.at < cursor.end && *cursor.at != '\n') ++cursor.at;
  }
  return cursor.at == cursor.end || *cursor.at == '\n';
}

void skipLine(TextCursor& cursor) {
  while (cursor.at < cursor.end && *cursor.at != '\n') ++cursor.at;
  if (cursor.at < cursor.end) {
    ++cursor.at;
    ++cursor.line;
  }
}

std::string_view readLineToken(TextCursor& cursor) {
  if (reachLineEnd(cursor)) return {};
  const char* start = cursor.at;
  while (cursor.at < cursor.end && !isBlank(*cursor.at) && *cursor.at != '\n') ++cursor.at;
  return std::string_view(start, static_cast<size_t>(cursor.at - start));
}

std::string_view readToken(TextCursor& cursor) {
  // reachLineEnd is true both at a newline and at the end of the data; only the newline may be
  // stepped over.
  while (reachLineEnd(cursor)) {
    if (cursor.at == cursor.end) return {};
    skipLine(cursor);
  }
  return readLineToken(cursor);
}

bool parseReal(std::string_view token, double& value) {
  const char* first = token.data();
  const char* last = first + token.size();
  // std::from_chars takes a leading '-' but no '+'.
  if (first < last && *first == '+') ++first;
  if (first == last || *first == '+') return false;
  const std::from_chars_result result = std::from_chars(first, last, value);
  if (result.ec == std::errc::result_out_of_range) {
    // Beyond the range of a double: the checks refuse what is not finite.
    return false;
  }
  // "1.5x" parses up to the x and fails here, with value already set to 1.5.
  return result.ec == std::errc() && result.ptr == last;
}

bool parseInteger(std::string_view token, long long& value) {
  const char* first = token.data();
  const char* last = first + token.size();
  if (first < last && *first == '+') ++first;
  if (first == last || *first == '+') return false;
  const std::from_chars_result result = std::from_chars(first, last, value);
  return result.ec == std::errc() && result.ptr == last;
}

std::string quoteToken(std::string_view token) {
  std::string text = "\"";
  for (size_t i = 0; i < token.size() && i < kQuotedTokenLength; ++i) {
    const unsigned char c = static_cast<unsigned char>(token[i]);
    // Control bytes, non-ASCII bytes and inner quotes become '?', keeping the message on one line.
    text += c >= ' ' && c < 0x7f && c != '"' ? static_cast<char>(c) : '?';
  }
  if (token.size() > kQuotedTokenLength) text += "...";
  return text + "\"";
}

std::string describeLine(const TextCursor& cursor) {
  return "line " + std::to_string(cursor.line);
}
