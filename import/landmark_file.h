#pragma once

#include <string>
#include <vector>

#include "core/vec3d.h"

// Landmarks: points the user says correspond, one on each input mesh, in
// the coordinates of the input files as they are.
struct LandmarkPair {
  std::string name;  // from the file, or "landmark K" (K from 1) when it gives none
  Vec3d points[2];   // on A, on B
};

// Reads the landmark text `text` of the file `fileName` (named in
// messages): one pair a line, "xA yA zA  xB yB zB [name]", the name being
// the rest of the line with its outer blanks removed; "#" starts a comment
// that runs to the end of the line; blank lines are skipped. Numbers must
// be finite; names unique. Appends nothing and returns false with one line
// "landmarks: FILE: line N: what" on a malformed line, or
// "landmarks: FILE: no landmarks" when no line holds a pair.
bool parseLandmarkText(const std::string& fileName, const std::string& text,
                       std::vector<LandmarkPair>& pairs, std::string& error);

// Reads two MeshLab picked-points files (XML, root <PickedPoints>, one
// <point x= y= z= name= [active=]> element per point), the points of A
// from `textA` and those of B from `textB`, and pairs them by name in the
// order of A's file. Points with active="0" are left out. Returns false
// with one line naming the file and the point or XML line when a file is
// not such XML, a point lacks a coordinate or name or has a number that is
// not finite, a name appears twice in one file or in one file only, or no
// pair is left.
bool parsePickedPoints(const std::string& fileNameA, const std::string& textA,
                       const std::string& fileNameB, const std::string& textB,
                       std::vector<LandmarkPair>& pairs, std::string& error);

// Whether the --landmarks argument names two picked-points files,
// "A.pp,B.pp" (split into `fileA` and `fileB`), rather than one text file.
bool splitPickedPointsArgument(const std::string& argument, std::string& fileA,
                               std::string& fileB);

// Reads the landmarks the --landmarks argument names: two picked-points
// files ("A.pp,B.pp") or one text file. A file that cannot be read is
// reported as "landmarks: FILE: cannot be read (reason)".
bool readLandmarks(const std::string& argument, std::vector<LandmarkPair>& pairs,
                   std::string& error);
