/*
 * Turns a command line into typed values in one pass over argv, driven by the caller's table of
 * rows. parseArguments splits an option into a name and a value text, findSpec turns the name into
 * a row index, and readValue converts and checks the text by the row's kind. The same index
 * addresses parsed.values, so findOption needs the very table that was parsed with. The first
 * error ends the pass with its message in `error`.
 */
#include "core/arguments.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kListSeparator = ',';
constexpr const char* kEndOfOptions = "--";
constexpr const char* kLongPrefix = "--";
constexpr std::size_t kLongPrefixLength = 2;

std::string quote(const std::string& text) { return "\"" + text + "\""; }

std::string describeNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The row's own wording wins; otherwise the kind and range supply it, so a kInt row of 0 to 7
// gives "a whole number in 0..7".
std::string describeExpected(const OptionSpec& row) {
  if (row.expected[0] != '\0') return row.expected;
  const std::string range = describeNumber(row.lowest) + ".." + describeNumber(row.highest);
  switch (row.kind) {
    case OptionKind::kInt: return "a whole number in " + range;
    case OptionKind::kReal:
      return row.lowest < row.highest ? "a number in " + range : "a number";
    case OptionKind::kRealList: return "a comma-separated list of numbers";
    default: return "a value";
  }
}

// The whole text must be one number: "1.5x" fails because strtod stops before the end. Empty text
// needs its own test, since there the stop and the end coincide.
bool readReal(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtod sets errno on a range error but never clears it, so an older error would otherwise be
  // taken for this one.
  errno = 0;
  value = std::strtod(text.c_str(), &end);
  return errno == 0 && end == text.c_str() + text.size() && std::isfinite(value);
}

// Equal bounds, as in the defaults of 0.0 and 0.0, mean that the row has no limits.
bool inRange(const OptionSpec& row, double value) {
  return row.lowest >= row.highest || (value >= row.lowest && value <= row.highest);
}

// Keeps empty items, so "1,,2" gives three and the middle one later fails in readReal; empty text
// gives one empty item.
std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> items(1);
  for (char c : text) {
    if (c == kListSeparator) {
      items.emplace_back();
    } else {
      items.back() += c;
    }
  }
  return items;
}

// Checks `text` against the row and fills `value`.
bool readValue(const OptionSpec& row, const std::string& text, OptionValue& value,
               std::string& error) {
  // Messages use the row's long name even when the option was typed as its alias or short form.
  const std::string option = std::string(kLongPrefix) + row.name;
  const auto fail = [&](const std::string& shown) {
    error = option + ": " + quote(shown) + " is not " + describeExpected(row);
    return false;
  };
  value.text = text;
  switch (row.kind) {
    case OptionKind::kFlag: return true;
    case OptionKind::kText:
      if (text.empty()) {
        error = option + ": the " + (row.expected[0] != '\0' ? row.expected : "value") +
                " is empty";
        return false;
      }
      return true;
    case OptionKind::kInt: {
      char* end = nullptr;
      errno = 0;
      const long whole = std::strtol(text.c_str(), &end, 10);
      if (text.empty() || errno != 0 || end != text.c_str() + text.size() ||
          !inRange(row, static_cast<double>(whole))) {
        return fail(text);
      }
      value.intValue = static_cast<int>(whole);
      return true;
    }
    case OptionKind::kReal:
      if (!readReal(text, value.realValue) || !inRange(row, value.realValue)) return fail(text);
      return true;
    case OptionKind::kRealList: {
      const std::vector<std::string> items = splitList(text);
      // The count is checked before any item is read: with listLength 3, "1,2" is refused whole.
      if (row.listLength > 0 && static_cast<int>(items.size()) != row.listLength) {
        return fail(text);
      }
      value.reals.clear();
      for (const std::string& item : items) {
        double real = 0.0;
        if (!readReal(item, real) || !inRange(row, real)) {
          // A list of fixed length is quoted whole, one of free length only by its bad item.
          return fail(row.listLength > 0 ? text : item);
        }
        value.reals.push_back(real);
      }
      return true;
    }
  }
  return true;
}

// A shortName other than '\0' is compared alone and `name` is ignored. Returns the first matching
// row, or -1.
int findSpec(const std::vector<OptionSpec>& rows, const std::string& name, char shortName) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The test for an empty alias stops an empty name, as from "--=3", from matching rows without
    // an alias.
    const bool matches = shortName != '\0'
                             ? rows[i].shortName == shortName
                             : name == rows[i].name || (rows[i].alias[0] != '\0' && name == rows[i].alias);
    if (matches) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace

bool parseArguments(int argc, const char* const* argv, const std::vector<OptionSpec>& rows,
                    ParsedArguments& parsed, std::string& error) {
  parsed = ParsedArguments{};
  // One entry per row from the start, so an option that was not typed still has a value, with
  // `given` false.
  parsed.values.resize(rows.size());
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // A lone "-" is too short to be an option and counts as positional.
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      parsed.positionals.push_back(argument);
      continue;
    }
    if (argument == kEndOfOptions) {
      optionsEnded = true;
      continue;
    }
    const bool isLong = argument.compare(0, kLongPrefixLength, kLongPrefix) == 0;
    // Short options are exactly two characters: neither "-ab" for two flags nor "-n5" for a value
    // is accepted.
    if (!isLong && argument.size() != 2) {
      error = "unknown option " + quote(argument);
      return false;
    }
    const std::size_t equals = isLong ? argument.find('=') : std::string::npos;
    // For "--level=3" the sign is at 7, so 5 characters from position 2 give "level". Without a
    // sign the count is huge and substr stops at the end of the text.
    const std::string name = isLong ? argument.substr(kLongPrefixLength, equals - kLongPrefixLength)
                                    : std::string();
    const int index = findSpec(rows, name, isLong ? '\0' : argument[1]);
    if (index < 0) {
      error = "unknown option " + quote(isLong ? argument.substr(0, equals) : argument);
      return false;
    }
    const OptionSpec& row = rows[index];
    const std::string option = std::string(kLongPrefix) + row.name;
    OptionValue& value = parsed.values[index];
    // The alias and the short form lead to the same row, so mixing spellings also counts as a
    // repeat.
    if (value.given) {
      error = option + " is given more than once";
      return false;
    }
    value.given = true;
    if (row.kind == OptionKind::kFlag) {
      if (equals != std::string::npos) {
        error = option + " takes no value, found " + quote(argument.substr(equals + 1));
        return false;
      }
      continue;
    }
    std::string text;
    if (equals != std::string::npos) {
      text = argument.substr(equals + 1);
    } else if (i + 1 < argc) {
      // The next argument is taken as it stands, even with a leading dash, so "--name -3" can pass
      // a negative number; the increment keeps it from being read again as an option.
      text = argv[++i];
    } else {
      error = option + " needs a value " + row.valueName;
      return false;
    }
    if (!readValue(row, text, value, error)) return false;
  }
  return true;
}

const OptionValue& findOption(const ParsedArguments& parsed,
                              const std::vector<OptionSpec>& rows, const char* name) {
  const int index = findSpec(rows, name, '\0');
  assert(index >= 0 && index < static_cast<int>(parsed.values.size()) &&
         "findOption names a row of the table the arguments were parsed with");
  return parsed.values[index];
}

std::string formatOptionHelp(const std::vector<OptionSpec>& rows) {
  std::vector<std::string> heads;
  std::size_t width = 0;
  for (const OptionSpec& row : rows) {
    // Four spaces stand in for "-x, " so that the long names line up.
    std::string head = row.shortName != '\0' ? std::string("-") + row.shortName + ", " : "    ";
    head += std::string(kLongPrefix) + row.name;
    if (row.kind != OptionKind::kFlag) head += std::string(" ") + row.valueName;
    width = std::max(width, head.size());
    heads.push_back(head);
  }
  std::string text;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The widest head gets two spaces before its help: heads of 10 and 14 characters are followed
    // by 6 and 2.
    text += "  " + heads[i] + std::string(width - heads[i].size() + 2, ' ') + rows[i].help + "\n";
  }
  return text;
}
