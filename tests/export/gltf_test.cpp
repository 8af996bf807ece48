/*
 * Tests the glTF writer by exporting the fixture's morph, reading the file back with gltf_reader
 * and comparing it with surfaces and normals worked out separately. The GltfExport tests share a
 * path: build makes a MorphMesh from the loaded fixture, writeMorphGltf writes it to a temporary
 * folder, and the reader samples it at morph times scaled by the duration. Other tests cover the
 * choice of format by file name, the error messages, and what is in the folder after a failed or
 * repeated export.
 */
#include "export/gltf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "scene/place.h"
#include "tests/export/gltf_reader.h"
#include "tests/export/morph_fixture.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;

// Floats in the file: the morph is exact to their rounding.
constexpr double kRelativeTolerance = 1e-6;
// Seconds the whole morph takes, so morph time t sits at t * 2.5 s in the animation. 2.5 has an
// exact float form, which lets the test compare the last key time for equality.
constexpr double kDuration = 2.5;
constexpr const char* kGenerator = "export test";

// Entry names without their folder, subfolders included. A directory iterator gives no fixed
// order, so a set makes two listings comparable.
std::set<std::string> listFolder(const std::string& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Gives each test the loaded fixture, export settings and an output folder.
class GltfExport : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = makeTempDir("gltf-export");
    std::string error;
    // The scene goes into a folder of its own, so dir_ holds only what a test puts there; some
    // tests compare its whole listing. A failed ASSERT here keeps the test body from running.
    ASSERT_TRUE(loadMorphFixture(makeTempDir("gltf-fixture"), fixture_, error)) << error;
    settings_.duration = kDuration;
    settings_.generator = kGenerator;
  }

  MorphMesh build(InterpolationMode interpolationMode) {
    MorphMesh mesh;
    // The mesh is built from a copy, so the fixture's patches stay as loaded for the comparison
    // with the viewer and for further builds.
    std::vector<Patch> scratch = fixture_.patches;
    buildMorphMesh(scratch, fixture_.controlMesh, interpolationMode, mesh);
    return mesh;
  }

  std::string dir_;
  MorphFixture fixture_;
  GltfSettings settings_;
};

TEST(GltfFormat, ChosenByTheExtension) {
  struct Case {
    const char* path;
    GltfFormat format;
  };
  // Case does not matter and only the end of the name counts: "glb" has no dot and "morph.glb/"
  // ends in a slash, so both are unknown.
  static const Case kCases[] = {
      {"out/morph.glb", GltfFormat::kBinary}, {"MORPH.GLB", GltfFormat::kBinary},
      {"morph.gltf", GltfFormat::kText},      {"a.b.Gltf", GltfFormat::kText},
      {"morph.obj", GltfFormat::kUnknown},    {"glb", GltfFormat::kUnknown},
      {"morph.glb/", GltfFormat::kUnknown},   {"morph", GltfFormat::kUnknown},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(findGltfFormat(c.path), c.format);
  }
  // The buffer file takes the same path with only the last extension replaced, so "a.b.gltf" keeps
  // its "a.b".
  EXPECT_EQ(findGltfBufferPath("out/morph.gltf"), "out/morph.bin");
  EXPECT_EQ(findGltfBufferPath("a.b.gltf"), "a.b.bin");
}

TEST_F(GltfExport, FileReadBackReproducesTheViewer) {
  struct Case {
    const char* name;
    const char* file;
    InterpolationMode mode;
    std::vector<std::string> written;
  };
  // A .glb holds everything in one file, while a .gltf has its buffer in a .bin beside it. The
  // name with a space checks that the loader still finds the buffer through the reference in the
  // .gltf.
  const Case cases[] = {
      {"binary, straight", "straight.glb", InterpolationMode::kLinear, {"straight.glb"}},
      {"text, straight", "straight.gltf", InterpolationMode::kLinear,
       {"straight.bin", "straight.gltf"}},
      {"binary, piecewise", "piecewise.glb", InterpolationMode::kBezier, {"piecewise.glb"}},
      {"text, piecewise", "piece wise.gltf", InterpolationMode::kBezier,
       {"piece wise.bin", "piece wise.gltf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder per case, so the listing below shows only this export's files.
    const std::string dir = makeTempDir("gltf-case");
    const MorphMesh mesh = build(c.mode);
    std::string error;
    ASSERT_TRUE(writeMorphGltf(dir + "/" + c.file, mesh, settings_, error)) << error;
    EXPECT_EQ(listFolder(dir), std::set<std::string>(c.written.begin(), c.written.end()));

    tinygltf::Model model;
    ASSERT_TRUE(readGltf(dir + "/" + c.file, model, error)) << error;
    EXPECT_EQ(model.asset.generator, kGenerator);
    ASSERT_EQ(model.animations.size(), 1u);
    EXPECT_EQ(model.animations[0].name, kMorphAnimationName);
    EXPECT_EQ(model.animations[0].samplers.at(0).interpolation, "LINEAR");
    EXPECT_EQ(model.animations[0].channels.at(0).target_path, "weights");
    ASSERT_EQ(model.meshes.size(), 1u);
    EXPECT_EQ(model.meshes[0].primitives.at(0).targets.size(), mesh.targets.size());
    // The largest key time is the full duration: keys are stored in seconds, not in morph time.
    const tinygltf::Accessor& input =
        model.accessors.at(model.animations[0].samplers[0].input);
    EXPECT_EQ(input.maxValues, std::vector<double>{kDuration});

    // Covers both ends, the key at 0.5 and times between keys. For example, t = 0.6 is sampled at
    // 1.5 s, which in the piecewise export lies a fifth of the way from 1.25 s to 2.5 s.
    for (double t : {0.0, 0.1, 0.25, 0.5, 0.6, 0.77, 1.0}) {
      SCOPED_TRACE(t);
      const Vec3dArray corners = computeMorphedCorners(model, sampleWeights(model, t * kDuration));
      // The tolerance scales with the size of the scene. If the corner counts differ, the distance
      // is infinite and the check fails.
      EXPECT_LT(findLargestDistance(corners, computeViewerCorners(fixture_, t, c.mode)),
                kRelativeTolerance * mesh.sceneSize);
    }
  }
}

// Unit vertex normals of `positions` worked out here: the area-weighted
// mean of the normals (B - A) x (C - A) of the triangles around each vertex.
Vec3dArray computeAreaNormals(const Vec3dArray& positions, const std::vector<std::uint32_t>& indices) {
  Vec3dArray sums(positions.size(), Vec3d{0, 0, 0});
  for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
    const Vec3d& a = positions[indices[i]];
    const Vec3d& b = positions[indices[i + 1]];
    const Vec3d& c = positions[indices[i + 2]];
    const Vec3d ab{b.x - a.x, b.y - a.y, b.z - a.z};
    const Vec3d ac{c.x - a.x, c.y - a.y, c.z - a.z};
    // The cross product's length is twice the triangle's area, so adding it without normalizing
    // weights each triangle by area. The factor 2 drops out when the sum is scaled to unit length.
    const Vec3d n{ab.y * ac.z - ab.z * ac.y, ab.z * ac.x - ab.x * ac.z, ab.x * ac.y - ab.y * ac.x};
    for (int k = 0; k < 3; ++k) {
      Vec3d& sum = sums[indices[i + k]];
      sum = Vec3d{sum.x + n.x, sum.y + n.y, sum.z + n.z};
    }
  }
  for (Vec3d& n : sums) {
    const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    n = Vec3d{n.x / length, n.y / length, n.z / length};
  }
  return sums;
}

// At each key time the file's NORMAL plus its targets' NORMAL deltas, at
// the weights the animation has then, is the normal of the surface the
// file's positions make then; and each target is named after its interval.
TEST_F(GltfExport, NormalsAtEveryKeyAreTheSurfacesAndTargetsAreNamed) {
  // Float normals of float positions, against doubles.
  constexpr double kNormalTolerance = 1e-4;
  struct Case {
    const char* name;
    InterpolationMode mode;
    std::vector<double> keyTimes;
    std::vector<std::string> targetNames;
  };
  const Case cases[] = {
      {"straight", InterpolationMode::kLinear, {0.0, 1.0}, {"t 0 to 1"}},
      {"piecewise", InterpolationMode::kBezier, {0.0, 0.5, 1.0}, {"t 0 to 0.5", "t 0.5 to 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_ + "/" + c.name + ".glb";
    std::string error;
    ASSERT_TRUE(writeMorphGltf(path, build(c.mode), settings_, error)) << error;
    tinygltf::Model model;
    ASSERT_TRUE(readGltf(path, model, error)) << error;

    const tinygltf::Value& names = model.meshes.at(0).extras.Get("targetNames");
    ASSERT_TRUE(names.IsArray());
    ASSERT_EQ(names.ArrayLen(), c.targetNames.size());
    for (std::size_t j = 0; j < c.targetNames.size(); ++j) {
      EXPECT_EQ(names.Get(static_cast<int>(j)).Get<std::string>(), c.targetNames[j]);
    }

    const std::vector<std::uint32_t> indices =
        readUints(model, model.meshes.at(0).primitives.at(0).indices);
    double largestChange = 0.0;
    Vec3dArray first;
    for (double t : c.keyTimes) {
      SCOPED_TRACE(t);
      const std::vector<double> weights = sampleWeights(model, t * kDuration);
      const Vec3dArray positions = computeMorphedVertices(model, "POSITION", weights);
      const Vec3dArray normals = computeMorphedVertices(model, "NORMAL", weights);
      // Checked before the loop below, which indexes both arrays with the same v.
      ASSERT_EQ(normals.size(), positions.size());
      const Vec3dArray expected = computeAreaNormals(positions, indices);
      for (std::size_t v = 0; v < normals.size(); ++v) {
        ASSERT_LT(std::hypot(normals[v].x - expected[v].x, normals[v].y - expected[v].y,
                             normals[v].z - expected[v].z),
                  kNormalTolerance)
            << "vertex " << v;
      }
      // Normals at the first key, t = 0, are the reference for how far they move at later keys.
      if (first.empty()) first = expected;
      for (std::size_t v = 0; v < expected.size(); ++v) {
        largestChange = std::max(largestChange, std::hypot(expected[v].x - first[v].x,
                                                            expected[v].y - first[v].y,
                                                            expected[v].z - first[v].z));
      }
    }
    // The bumps differ between the shapes, so the normals must move.
    EXPECT_GT(largestChange, 100 * kNormalTolerance);
  }
}

// Each failure must return false with a one-line message that starts with the path concerned, and
// must leave the folder listing as it was.
TEST_F(GltfExport, FailuresSayWhyAndLeaveNothingBehind) {
  const MorphMesh mesh = build(InterpolationMode::kBezier);
  fs::create_directory(dir_ + "/taken.glb");
  fs::create_directory(dir_ + "/blocked.bin"); // where blocked.gltf's buffer would go
  // Taken after the two blocking folders are made, so they count as already there.
  const std::set<std::string> before = listFolder(dir_);
  struct Case {
    const char* name;
    std::string path;
    std::string message;
  };
  // The last case names the .bin rather than the requested .gltf, and its message stops before the
  // system's reason. The listing check also proves that no .gltf stays behind without its buffer.
  const Case cases[] = {
      {"no glTF extension", dir_ + "/morph.obj",
       dir_ + "/morph.obj: the file name must end in .glb or .gltf"},
      {"missing folder", dir_ + "/missing/morph.glb",
       dir_ + "/missing/morph.glb: cannot write: No such file or directory"},
      {"a folder of that name", dir_ + "/taken.glb", dir_ + "/taken.glb: cannot write: it is a folder"},
      {"buffer name taken by a folder", dir_ + "/blocked.gltf", dir_ + "/blocked.bin: cannot write: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(writeMorphGltf(c.path, mesh, settings_, error));
    // rfind with position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_EQ(listFolder(dir_), before);
  }
}

TEST_F(GltfExport, RefusesWhatGltfCannotHold) {
  // Two break times and one target agree with each other, which leaves the lack of triangles as
  // the reason for refusal.
  MorphMesh empty;
  empty.breakTimes = {0.0, 1.0};
  empty.targets.resize(1);
  MorphMesh close = build(InterpolationMode::kBezier);
  // Four break times need three targets, one per interval, so the last of the two built ones is
  // repeated. In seconds the middle keys are 1.25 and 1.25 + 2.5e-12, far closer than the spacing
  // of floats there (about 1.2e-7), so both round to the same value.
  close.breakTimes = {0.0, 0.5, 0.5 + 1e-12, 1.0};
  close.targets.push_back(close.targets.back());
  struct Case {
    const char* name;
    const MorphMesh* mesh;
    std::string message;
  };
  const std::string path = dir_ + "/morph.glb";
  const Case cases[] = {
      {"no triangles", &empty, path + ": the surface has no triangles to export"},
      {"keys one float apart", &close,
       path + ": key times 0.5 and 0.5 fall together in the animation's float seconds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(writeMorphGltf(path, *c.mesh, settings_, error));
    EXPECT_EQ(error, c.message);
    EXPECT_TRUE(listFolder(dir_).empty());
  }
}

// The first export has two targets and the second one. Reading back a single target shows that the
// second replaced the first, and the listing shows that no other file remains.
TEST_F(GltfExport, ReplacesAnEarlierExportWhole) {
  const std::string path = dir_ + "/morph.glb";
  std::string error;
  ASSERT_TRUE(writeMorphGltf(path, build(InterpolationMode::kBezier), settings_, error)) << error;
  const MorphMesh straight = build(InterpolationMode::kLinear);
  ASSERT_TRUE(writeMorphGltf(path, straight, settings_, error)) << error;
  tinygltf::Model model;
  ASSERT_TRUE(readGltf(path, model, error)) << error;
  EXPECT_EQ(model.meshes.at(0).primitives.at(0).targets.size(), 1u);
  EXPECT_EQ(listFolder(dir_), std::set<std::string>{"morph.glb"});
}

}  // namespace
