/*
 * Checks how landmark pairs, one point on model A and its partner on model B, are read either from
 * lines of text or from two picked-points XML files matched by name. Nearly all the tests hand the
 * parsers text held in memory; the last one goes through readLandmarks and the file system, where
 * a single argument can name one text file or two .pp files joined by a comma. Error lines are
 * compared whole, so a change of wording, of a line number or of the order in which faults are
 * looked for shows up here.
 */
#include "import/landmark_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the text parser's table. A good row carries an empty message, because the error
// string is compared in both outcomes and must stay empty on success.
struct TextCase {
  const char* name;
  const char* text;
  bool good;
  const char* message; // the whole error line when !good
};

TEST(ParseLandmarkText, ReadsPairsAndNamesWhatIsWrong) {
  static const TextCase kCases[] = {
      {"two pairs, comments, blank lines", "# A then B\n\n1 2 3  4 5 6 nose\n  -1e0 .5 0 7 8 9\n", true, ""},
      {"tabs and a comment after the name", "1\t2\t3\t4\t5\t6\tleft hoof  # front\r\n", true, ""},
      {"no pairs", "# nothing\n\n", false, "landmarks: f.txt: no landmarks"},
      {"empty", "", false, "landmarks: f.txt: no landmarks"},
      {"five numbers", "1 2 3 4 5\n", false,
       "landmarks: f.txt: line 1: expected 6 coordinates \"xA yA zA xB yB zB [name]\", found 5"},
      {"word for a number", "\n1 2 x 4 5 6\n", false,
       "landmarks: f.txt: line 2: coordinate 3 \"x\" is not a finite number"},
      {"infinite", "1 2 3 inf 5 6\n", false,
       "landmarks: f.txt: line 1: coordinate 4 \"inf\" is not a finite number"},
      {"not a number", "1 2 3 4 5 nan\n", false,
       "landmarks: f.txt: line 1: coordinate 6 \"nan\" is not a finite number"},
      {"number with trailing text", "1 2 3 4 5 6x\n", false,
       "landmarks: f.txt: line 1: coordinate 6 \"6x\" is not a finite number"},
      {"control character in the name", "1 2 3 4 5 6 left\x01hoof\n", false,
       "landmarks: f.txt: line 1: the name \"left?hoof\" holds a control character"},
      {"name twice", "1 2 3 4 5 6 tail\n0 0 0 1 1 1 tail\n", false,
       "landmarks: f.txt: line 2: name \"tail\" already given on line 1"},
      {"NUL byte", "1 2 3 4 5 6\n\0", false,
       "landmarks: f.txt: line 2: holds a NUL byte (not a text file?)"},
  };
  for (const TextCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string text(c.text, c.text + std::char_traits<char>::length(c.text) +
                                       (std::string(c.name) == "NUL byte" ? 1 : 0));
    std::vector<LandmarkPair> pairs;
    std::string error;
    EXPECT_EQ(parseLandmarkText("f.txt", text, pairs, error), c.good);
    EXPECT_EQ(error, c.message);
    if (!c.good) EXPECT_TRUE(pairs.empty());
  }
}

TEST(ParseLandmarkText, KeepsCoordinatesInOrderAndNamesUnnamedPairs) {
  std::vector<LandmarkPair> pairs;
  std::string error;
  ASSERT_TRUE(parseLandmarkText("f.txt", "1 2 3 4 5 6   front left hoof \n-7 8e1 .25 0 -0 1E-3\n",
                                pairs, error));
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].name, "front left hoof");
  EXPECT_EQ(pairs[1].name, "landmark 2");
  // points[0] takes a line's first three numbers, the A side, and points[1] the last three. Exact
  // comparison also checks the notations: 8e1 gives 80, .25 gives 0.25.
  EXPECT_EQ(pairs[0].points[0].x, 1.0);
  EXPECT_EQ(pairs[0].points[1].z, 6.0);
  EXPECT_EQ(pairs[1].points[0].x, -7.0);
  EXPECT_EQ(pairs[1].points[0].y, 80.0);
  EXPECT_EQ(pairs[1].points[0].z, 0.25);
  EXPECT_EQ(pairs[1].points[1].z, 1e-3);
}

// MeshLab's picked-points files, as its point picker saves them.
const char* const kPickedA = R"(<!DOCTYPE PickedPoints>
<PickedPoints>
 <DocumentData>
  <DataFileName name="horse.ply"/>
 </DocumentData>
 <point x="1" y="2" z="3" active="1" name="nose"/>
 <point x="4" y="5" z="6" active="0" name="ear"/>
 <point x="7" y="8" z="9" active="1" name="tail"/>
</PickedPoints>
)";
// Lists the names in the other order than A and negates the coordinates, so a pair matched by
// position or with its sides swapped shows at once. "nose" has no active attribute here and must
// still count as active.
const char* const kPickedB = R"(<!DOCTYPE PickedPoints>
<PickedPoints>
 <point x="-7" y="-8" z="-9" active="1" name="tail"/>
 <point x="-1" y="-2" z="-3" name="nose"/>
</PickedPoints>
)";

// "ear" is inactive in A and missing from B; it must drop out quietly instead of being reported as
// a point without a partner.
TEST(ParsePickedPoints, PairsActivePointsByNameInTheOrderOfA) {
  std::vector<LandmarkPair> pairs;
  std::string error;
  ASSERT_TRUE(parsePickedPoints("a.pp", kPickedA, "b.pp", kPickedB, pairs, error)) << error;
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].name, "nose");
  EXPECT_EQ(pairs[0].points[0].z, 3.0);
  // A match by position would give -7 here, the x of B's first point.
  EXPECT_EQ(pairs[0].points[1].x, -1.0);
  EXPECT_EQ(pairs[1].name, "tail");
  EXPECT_EQ(pairs[1].points[0].y, 8.0);
  EXPECT_EQ(pairs[1].points[1].y, -8.0);
}

// One row with a faulty file B. File A is kPickedA throughout, so the active names B has to match
// are "nose" and "tail".
struct PickedCase {
  const char* name;
  const char* textB;
  const char* message;
};

TEST(ParsePickedPoints, NamesTheFileAndPointThatIsWrong) {
  // B's own points are checked before names are matched: the "missing z" row lacks "tail" as well,
  // yet the message is about the z. The &#10; is a line break once the XML is decoded, and it is
  // shown as "?" so that the message stays on one line.
  static const PickedCase kCases[] = {
      {"name in A only", "<PickedPoints><point x='1' y='2' z='3' name='nose'/></PickedPoints>",
       "landmarks: a.pp: point \"tail\" has no partner in b.pp"},
      {"name in B only",
       "<PickedPoints><point x='1' y='2' z='3' name='nose'/><point x='1' y='2' z='3' name='tail'/>"
       "<point x='0' y='0' z='0' name='hoof'/></PickedPoints>",
       "landmarks: b.pp: point \"hoof\" has no partner in a.pp"},
      {"not XML", "<PickedPoints><point x='1'", "landmarks: b.pp: not a picked-points file: XML error at line 1 (XML_ERROR_PARSING_ELEMENT)"},
      {"other root", "<Points/>", "landmarks: b.pp: not a picked-points file: the root element is not <PickedPoints>"},
      {"missing z", "<PickedPoints>\n<point x='1' y='2' name='nose'/></PickedPoints>",
       "landmarks: b.pp: point \"nose\": has no z"},
      {"bad number", "<PickedPoints><point x='1' y='two' z='3' name='nose'/></PickedPoints>",
       "landmarks: b.pp: point \"nose\": y \"two\" is not a finite number"},
      {"line break in a value", "<PickedPoints><point x='1' y='2' z='3&#10;4' name='nose'/></PickedPoints>",
       "landmarks: b.pp: point \"nose\": z \"3?4\" is not a finite number"},
      {"no name", "<PickedPoints>\n\n<point x='1' y='2' z='3'/></PickedPoints>",
       "landmarks: b.pp: point on line 3: has no name"},
      {"name twice",
       "<PickedPoints>\n<point x='1' y='2' z='3' name='tail'/>\n<point x='1' y='2' z='3' "
       "name='tail'/></PickedPoints>",
       "landmarks: b.pp: point \"tail\": named twice (lines 2 and 3)"},
  };
  for (const PickedCase& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<LandmarkPair> pairs;
    std::string error;
    EXPECT_FALSE(parsePickedPoints("a.pp", kPickedA, "b.pp", c.textB, pairs, error));
    EXPECT_EQ(error, c.message);
    EXPECT_TRUE(pairs.empty());
  }
}

// Both files are well formed here, so the failure comes from having nothing left to pair, and A is
// the file named.
TEST(ParsePickedPoints, FilesWithoutActivePointsGiveNoLandmarks) {
  const char* const empty = "<PickedPoints><point x='1' y='2' z='3' active='0' name='a'/></PickedPoints>";
  std::vector<LandmarkPair> pairs;
  std::string error;
  EXPECT_FALSE(parsePickedPoints("a.pp", empty, "b.pp", "<PickedPoints/>", pairs, error));
  EXPECT_EQ(error, "landmarks: a.pp: no landmarks (no active <point> in either file)");
}

// Both halves must end in .pp; folders and blanks within the names do no harm. Other arguments
// give false, including a lone .pp file.
TEST(SplitPickedPointsArgument, OnlyTwoPpFilesAreAPair) {
  static const struct {
    const char* argument;
    bool pair;
  } kCases[] = {{"a.pp,b.pp", true}, {"dir/a b.pp,x/y.pp", true}, {"a.txt", false},
                {"a.pp", false},     {"a.pp,b.txt", false},       {"a,b.txt", false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.argument);
    std::string a, b;
    EXPECT_EQ(splitPickedPointsArgument(c.argument, a, b), c.pair);
  }
}

TEST(ReadLandmarks, AMissingFileIsNamed) {
  std::vector<LandmarkPair> pairs;
  std::string error;
  EXPECT_FALSE(readLandmarks("/nonexistent/marks.txt", pairs, error));
  EXPECT_EQ(error, "landmarks: /nonexistent/marks.txt: cannot be read (No such file or directory)");
  // Both files are missing, and the message names A alone, not the whole argument. The error
  // string still holds the text of the call before, so it must be replaced, not added to.
  EXPECT_FALSE(readLandmarks("/nonexistent/a.pp,/nonexistent/b.pp", pairs, error));
  EXPECT_EQ(error, "landmarks: /nonexistent/a.pp: cannot be read (No such file or directory)");
}

} // namespace
