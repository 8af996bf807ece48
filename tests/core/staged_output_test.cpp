/*
 * Exercises the way an output is replaced as a whole: makeStagingFolder creates a folder next to
 * the target, the caller writes under stagedPath, placeStaged moves the result onto the target,
 * and releaseStaging clears up whether or not anything was placed. The tests compare the target
 * before and after, and list the surrounding folder to show that no staging remains. Each test
 * works in a temporary folder of its own.
 */
#include "core/staged_output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;

// The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
// before the caller reads or moves it.
void writeText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Directory iteration has no fixed order; a set lets the tests compare names without depending on
// it.
std::set<std::string> listFolder(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

class StagedOutput : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = makeTempDir("staged-output"); }
  // Runs after a failed ASSERT as well, so a test that stops early still has its folder removed.
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

// What a target holds before and what is staged for it: a file, a folder
// with one file in it, or nothing.
enum class Entry { kNone, kFile, kFolder };

// kNone creates nothing, which is how the "missing entry" cases stage an output that was never
// written.
void makeEntry(const fs::path& path, Entry entry, const std::string& text) {
  if (entry == Entry::kFile) writeText(path, text);
  if (entry == Entry::kFolder) {
    fs::create_directory(path);
    writeText(path / "inside", text);
  }
}

// The prefix makes the kind of entry part of the compared value. Folders are tested first because
// fs::exists is true for them too.
std::string readEntry(const fs::path& path) {
  if (fs::is_directory(path)) return "folder:" + readText(path / "inside");
  if (fs::exists(path)) return "file:" + readText(path);
  return "none";
}

}  // namespace

TEST_F(StagedOutput, PlacesTheNewEntryOrLeavesTheOldOneWhole) {
  struct Case {
    const char* name;
    Entry old;
    Entry staged;
    bool placed;
    const char* expected; // readEntry of the target afterwards
  };
  static const Case kCases[] = {
      {"new file", Entry::kNone, Entry::kFile, true, "file:new"},
      {"file over file", Entry::kFile, Entry::kFile, true, "file:new"},
      {"new folder", Entry::kNone, Entry::kFolder, true, "folder:new"},
      {"folder over a folder with content", Entry::kFolder, Entry::kFolder, true, "folder:new"},
      {"file over folder is refused", Entry::kFolder, Entry::kFile, false, "folder:old"},
      {"folder over file is refused", Entry::kFile, Entry::kFolder, false, "file:old"},
      // Nothing staged under the name: the rename fails after an old
      // folder has been moved aside, and the folder must come back.
      {"missing entry, old folder", Entry::kFolder, Entry::kNone, false, "folder:old"},
      {"missing entry, old file", Entry::kFile, Entry::kNone, false, "file:old"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own folder named after it, so the listing below sees that case alone.
    // Case names must therefore be distinct and usable as folder names.
    const fs::path folder = dir_ / c.name;
    fs::create_directory(folder);
    const fs::path target = folder / "out";
    makeEntry(target, c.old, "old");
    const std::string before = readEntry(target);

    StagingFolder staging;
    std::string reason;
    ASSERT_TRUE(makeStagingFolder(target.string(), MissingFolders::kRefuse, staging, reason))
        << reason;
    // Sharing the target's parent lets the finished entry be renamed into place without crossing
    // file systems.
    EXPECT_EQ(fs::path(staging.path).parent_path(), target.parent_path());
    makeEntry(stagedPath(staging, "result"), c.staged, "new");
    EXPECT_EQ(readEntry(target), before) << "staging leaves the target alone";

    const bool placed = placeStaged(staging, "result", target.string(), reason);
    EXPECT_EQ(placed, c.placed);
    // The reason must stay empty on success and be filled on refusal, so both directions are
    // checked at once.
    EXPECT_EQ(reason.empty(), c.placed) << reason;
    releaseStaging(staging);
    EXPECT_EQ(readEntry(target), c.expected);
    // Besides the staging folder, this would also reveal an old folder that was moved aside and
    // not removed or put back.
    EXPECT_EQ(listFolder(folder), std::set<std::string>{"out"}) << "nothing staged is left";
    EXPECT_TRUE(staging.path.empty());
  }
}

TEST_F(StagedOutput, ReleasingWithoutPlacingKeepsTheOldTargetAndRemovesTheStaging) {
  const fs::path target = dir_ / "scene.prl";
  writeText(target, "old");
  StagingFolder staging;
  std::string reason;
  ASSERT_TRUE(makeStagingFolder(target.string(), MissingFolders::kRefuse, staging, reason));
  EXPECT_TRUE(fs::is_directory(staging.path));
  // A writer that fails half-way: part of its output is staged.
  writeText(stagedPath(staging, "scene.prl"), "half");
  releaseStaging(staging);
  EXPECT_EQ(readText(target), "old");
  EXPECT_EQ(listFolder(dir_), std::set<std::string>{"scene.prl"});
  releaseStaging(staging); // a second release does nothing
  EXPECT_EQ(listFolder(dir_), std::set<std::string>{"scene.prl"});
}

TEST_F(StagedOutput, MissingFoldersAreRefusedOrMadeAndRemovedAgainUnlessPlaced) {
  const fs::path target = dir_ / "a" / "b" / "out";
  StagingFolder staging;
  std::string reason;
  // Under kRefuse the missing parents "a" and "a/b" are an error, and the failed call must leave
  // neither a path in `staging` nor a folder on disk.
  EXPECT_FALSE(makeStagingFolder(target.string(), MissingFolders::kRefuse, staging, reason));
  EXPECT_EQ(reason, "No such file or directory");
  EXPECT_TRUE(staging.path.empty());
  EXPECT_TRUE(listFolder(dir_).empty());

  ASSERT_TRUE(makeStagingFolder(target.string(), MissingFolders::kMake, staging, reason)) << reason;
  EXPECT_EQ(fs::path(staging.path).parent_path(), target.parent_path());
  // Records the topmost folder that was made, "a" and not "a/b", because removing it takes
  // everything below along.
  EXPECT_EQ(fs::path(staging.madeFolder), dir_ / "a");
  releaseStaging(staging);
  EXPECT_TRUE(listFolder(dir_).empty()) << "the folders made for the target are removed";

  ASSERT_TRUE(makeStagingFolder(target.string(), MissingFolders::kMake, staging, reason)) << reason;
  writeText(stagedPath(staging, "out"), "new");
  ASSERT_TRUE(placeStaged(staging, "out", target.string(), reason)) << reason;
  // Now that the output is placed, the same release must spare the folders made for it, or the new
  // file would go with them.
  releaseStaging(staging);
  EXPECT_EQ(readText(target), "new");
  EXPECT_EQ(listFolder(target.parent_path()), std::set<std::string>{"out"});
}

TEST_F(StagedOutput, TrailingSlashAndRelativePathsNameTheSameTarget) {
  const fs::path target = dir_ / "scene";
  fs::create_directory(target);
  writeText(target / "inside", "old");
  StagingFolder staging;
  std::string reason;
  // With a trailing slash, parent_path of ".../scene/" is ".../scene" itself, so the slash has to
  // be dropped or the staging would land inside the target.
  ASSERT_TRUE(makeStagingFolder(target.string() + "/", MissingFolders::kRefuse, staging, reason));
  EXPECT_EQ(fs::path(staging.path).parent_path(), dir_);
  // rfind with position 0 matches only at the start, so this checks the prefix ".scene." and
  // leaves the rest of the name open.
  EXPECT_EQ(fs::path(staging.path).filename().string().rfind(".scene.", 0), 0u) << staging.path;
  makeEntry(stagedPath(staging, "scene"), Entry::kFolder, "new");
  // Appending an empty path adds a trailing slash. Placing thus gets a relative spelling while
  // staging was made with an absolute one, and both must reach the same folder.
  const fs::path relative = fs::relative(target, fs::current_path()) / "";
  ASSERT_TRUE(placeStaged(staging, "scene", relative.string(), reason)) << reason;
  releaseStaging(staging);
  EXPECT_EQ(readEntry(target), "folder:new");
  EXPECT_EQ(listFolder(dir_), std::set<std::string>{"scene"});
}
