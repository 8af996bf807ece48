/*
 * Feeds command lines to parseArguments through one small option table, then checks the typed
 * values that findOption reads back and the exact text of each refusal. The parsing tests and the
 * help test share the table, so changing a range, a value name or a description in it also changes
 * the messages expected below.
 */
#include "core/arguments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The two numbers after the description are the range, and 0, 0 leaves a value unbounded: "angle"
// accepts -0.5 and "pair" accepts -2. The 2 in "pair" fixes the length of its list, while "t" with
// 0 there takes one number as well as three.
const std::vector<OptionSpec> kTable = {
    {"level", OptionKind::kInt, "N", "a level", 0, 8},
    {"angle", OptionKind::kReal, "RAD", "an angle", 0, 0, "a number of radians"},
    {"t", OptionKind::kRealList, "LIST", "times", 0, 1, "a morph parameter in 0..1", 0, 't',
     "times"},
    {"pair", OptionKind::kRealList, "X,Y", "two numbers", 0, 0, "X,Y", 2},
    {"out", OptionKind::kText, "FILE", "a file", 0, 0, "file name"},
    {"fast", OptionKind::kFlag, "", "a flag", 0, 0, "", 0, 'f'},
};

bool parse(const std::vector<std::string>& arguments, ParsedArguments& parsed,
           std::string& error) {
  // Fills the argv[0] slot, which is not an argument: it never shows up among the positionals. The
  // other pointers borrow from `arguments`, which outlives the call.
  std::vector<const char*> argv = {"program"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  return parseArguments(static_cast<int>(argv.size()), argv.data(), kTable, parsed, error);
}

}  // namespace

TEST(ParseArguments, GivesTypedValuesForEverySpelling) {
  ParsedArguments parsed;
  std::string error;
  // Covers a value as the next argument, a value after "=", a short letter and a bare flag. The
  // "--" ends the options, so the last "--level" is a positional and not an option lacking its
  // value.
  ASSERT_TRUE(parse({"a", "--level", "3", "--angle=-0.5", "-t", "0,0.25,1", "--pair", "1,-2",
                     "--out", "x.png", "-f", "--", "--level"},
                    parsed, error))
      << error;
  EXPECT_EQ(findOption(parsed, kTable, "level").intValue, 3);
  EXPECT_EQ(findOption(parsed, kTable, "angle").realValue, -0.5);
  EXPECT_EQ(findOption(parsed, kTable, "t").reals, (std::vector<double>{0.0, 0.25, 1.0}));
  EXPECT_EQ(findOption(parsed, kTable, "pair").reals, (std::vector<double>{1.0, -2.0}));
  EXPECT_EQ(findOption(parsed, kTable, "out").text, "x.png");
  EXPECT_TRUE(findOption(parsed, kTable, "fast").given);
  EXPECT_EQ(parsed.positionals, (std::vector<std::string>{"a", "--level"}));

  // Reuses `parsed` on purpose: "level" was given in the first command line, so the check that it
  // is not given now holds only if results of an earlier parse are dropped.
  ASSERT_TRUE(parse({"--times", "0.5"}, parsed, error)) << error;
  EXPECT_EQ(findOption(parsed, kTable, "t").reals, (std::vector<double>{0.5}));
  EXPECT_FALSE(findOption(parsed, kTable, "level").given);
}

TEST(ParseArguments, BadCommandLinesNameTheOptionAndTheValue) {
  static const struct {
    const char* name;
    std::vector<std::string> arguments;
    const char* message;
  } kCases[] = {
      {"unknown long", {"--bogus=1"}, "unknown option \"--bogus\""},
      {"unknown short", {"-k"}, "unknown option \"-k\""},
      {"missing value", {"--level"}, "--level needs a value N"},
      {"int above range", {"--level", "9"}, "--level: \"9\" is not a whole number in 0..8"},
      {"int with fraction", {"--level", "2.5"}, "--level: \"2.5\" is not a whole number in 0..8"},
      {"int with trailing text", {"--level", "2x"}, "--level: \"2x\" is not a whole number in 0..8"},
      {"int empty", {"--level="}, "--level: \"\" is not a whole number in 0..8"},
      {"real not a number", {"--angle", "west"}, "--angle: \"west\" is not a number of radians"},
      {"real infinite", {"--angle", "inf"}, "--angle: \"inf\" is not a number of radians"},
      {"list item out of range", {"--t", "0,1.5"}, "--t: \"1.5\" is not a morph parameter in 0..1"},
      {"list empty item", {"--t", "0,,1"}, "--t: \"\" is not a morph parameter in 0..1"},
      {"list of wrong length", {"--pair", "1,2,3"}, "--pair: \"1,2,3\" is not X,Y"},
      {"empty text", {"--out", ""}, "--out: the file name is empty"},
      {"flag with a value", {"--fast=yes"}, "--fast takes no value, found \"yes\""},
      {"given twice", {"--level", "1", "--level", "2"}, "--level is given more than once"},
      {"alias and name", {"--t", "0", "--times", "1"}, "--t is given more than once"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ParsedArguments parsed;
    std::string error;
    EXPECT_FALSE(parse(c.arguments, parsed, error));
    // Compares the whole message, so the spelling matters too: "--times" after "--t" is reported
    // under the table's name "--t", not under the alias that was typed.
    EXPECT_EQ(error, c.message);
  }
}

TEST(FormatOptionHelp, ListsEveryOptionWithItsValueName) {
  const std::string help = formatOptionHelp(kTable);
  // Six spaces take the place of "  -f, ", so the long names line up whether or not an option has
  // a letter.
  EXPECT_NE(help.find("      --level N"), std::string::npos) << help;
  EXPECT_NE(help.find("  -f, --fast"), std::string::npos) << help;
  // One newline per option: six table entries must give six lines, so a heading or a wrapped
  // description would fail here.
  EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), static_cast<long>(kTable.size()));
}
