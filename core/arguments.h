#pragma once

#include <string>
#include <vector>

// A small table-driven reader of command lines. Each program lists its
// options once, as a table of OptionSpec rows; parseArguments checks every
// value against its row (kind, range, list length) and returns typed
// values, so no program parses text again. Options are "--name VALUE" or
// "--name=VALUE"; a row may also have a one-letter "-x" spelling. Anything
// else is a positional argument, and everything after "--" is positional.

enum class OptionKind {
  kFlag,     // no value
  kInt,      // a whole number in [lowest, highest]
  kReal,     // a finite number, in [lowest, highest] when lowest < highest
  kText,     // any non-empty text; `expected` names it ("folder name")
  kRealList, // comma-separated reals, each in range; listLength of them when > 0
};

struct OptionSpec {
  const char* name;          // "level" for --level
  OptionKind kind;
  const char* valueName;     // shown in the help ("N"); "" for flags
  const char* help;          // one line for the help text
  double lowest = 0.0;       // range of kInt, kReal and each kRealList item
  double highest = 0.0;
  const char* expected = ""; // what a bad value is not: "a morph parameter in 0..1";
                             // "" gives a description from the kind and range
  int listLength = 0;        // kRealList: exact item count, 0 for any
  char shortName = '\0';     // 'h' for -h, '\0' for none
  const char* alias = "";    // a second long name, "" for none
};

// The value of one option, filled only when `given`.
struct OptionValue {
  bool given = false;
  int intValue = 0;
  double realValue = 0.0;
  std::string text;          // kText, and the value as typed for every kind
  std::vector<double> reals; // kRealList
};

struct ParsedArguments {
  std::vector<OptionValue> values; // one per table row, in order
  std::vector<std::string> positionals;
};

// Reads argv[1 .. argc - 1] against `rows`. Returns false with a one-line
// message naming the option and what was wrong: an unknown option, a
// missing, empty or bad value, a value given to a flag, an option given
// twice.
bool parseArguments(int argc, const char* const* argv, const std::vector<OptionSpec>& rows,
                    ParsedArguments& parsed, std::string& error);

// The value of the row named `name`; the name must be one of the table's.
const OptionValue& findOption(const ParsedArguments& parsed,
                              const std::vector<OptionSpec>& rows, const char* name);

// "  --name VALUE   help" lines for every row, aligned.
std::string formatOptionHelp(const std::vector<OptionSpec>& rows);
