#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Reading the text formats (OBJ, OFF, ASCII PLY and STL) token by token,
// keeping the line number for messages. Never reads past `end`.
struct TextCursor {
  const char* at = nullptr;
  const char* end = nullptr;
  int line = 1;            // 1-based line of `at`
  char commentMark = '\0'; // a token starting with it runs to the end of its line ('\0': none)
};

TextCursor makeTextCursor(const char* data, size_t size, char commentMark);

// Skips spaces, tabs, carriage returns and comments on the current line;
// true when the line (or the file) ends there.
bool reachLineEnd(TextCursor& cursor);

// Moves to the start of the next line (or the end of the file).
void skipLine(TextCursor& cursor);

// The next token, crossing line ends and comments; empty at the end of
// the file.
std::string_view readToken(TextCursor& cursor);

// The next token on the current line only; empty when the line ends.
std::string_view readLineToken(TextCursor& cursor);

// Whole-token conversions: false unless all of `token` is the number.
// Reals take an optional '+' or '-', decimal or exponent forms, "nan" and
// "inf"; integers an optional sign and decimal digits.
bool parseReal(std::string_view token, double& value);
bool parseInteger(std::string_view token, long long& value);

// `token` quoted for a message, cut to a readable length.
std::string quoteToken(std::string_view token);

// "line N" of the cursor, for messages.
std::string describeLine(const TextCursor& cursor);
