#include "core/staged_output.h"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr const char* kStagingSuffix = ".XXXXXX"; // mkdtemp's pattern
constexpr const char* kAsideSuffix = ".old";      // an old folder target, moved aside

// `target` as an absolute path without "." or ".." parts or a trailing
// '/', so that it has a file name and a parent.
fs::path normaliseTarget(const std::string& target, std::error_code& failure) {
  fs::path absolute = fs::absolute(fs::path(target), failure).lexically_normal();
  if (!absolute.has_filename()) absolute = absolute.parent_path();
  return absolute;
}

// The topmost folder of `folder` and its parents that does not exist yet,
// or an empty path when `folder` exists.
fs::path findTopmostMissing(const fs::path& folder) {
  std::error_code failure;
  fs::path topmost;
  for (fs::path p = folder; !p.empty() && !fs::exists(p, failure); p = p.parent_path()) {
    topmost = p;
    if (p == p.root_path()) break;
  }
  return topmost;
}

bool isFolder(const fs::path& path) {
  std::error_code failure;
  return fs::is_directory(fs::symlink_status(path, failure));
}

}  // namespace

bool makeStagingFolder(const std::string& target, MissingFolders missing, StagingFolder& staging,
                       std::string& reason) {
  staging = StagingFolder{};
  std::error_code failure;
  const fs::path absolute = normaliseTarget(target, failure);
  if (failure) {
    reason = failure.message();
    return false;
  }
  const fs::path folder = absolute.parent_path();
  if (missing == MissingFolders::kMake) {
    staging.madeFolder = findTopmostMissing(folder).string();
    fs::create_directories(folder, failure);
    if (failure) {
      reason = failure.message();
      releaseStaging(staging);
      return false;
    }
  }
  std::string pattern = (folder / ("." + absolute.filename().string() + kStagingSuffix)).string();
  if (mkdtemp(pattern.data()) == nullptr) {
    reason = std::error_code(errno, std::generic_category()).message();
    releaseStaging(staging);
    return false;
  }
  staging.path = pattern;
  return true;
}

std::string stagedPath(const StagingFolder& staging, const std::string& name) {
  return (fs::path(staging.path) / name).string();
}

bool placeStaged(StagingFolder& staging, const std::string& name, const std::string& target,
                 std::string& reason) {
  std::error_code failure;
  const fs::path to = normaliseTarget(target, failure);
  if (failure) {
    reason = failure.message();
    return false;
  }
  const fs::path from = stagedPath(staging, name);
  // rename(2) replaces a file by a file in one step, but a folder by a
  // folder only when the old one is empty: an old folder goes aside first.
  // A file never replaces a folder, nor a folder a file.
  fs::path aside;
  if (isFolder(from) && isFolder(to)) {
    aside = stagedPath(staging, "." + name + kAsideSuffix);
    fs::rename(to, aside, failure);
    if (failure) {
      reason = failure.message();
      return false;
    }
  }
  fs::rename(from, to, failure);
  if (failure) {
    reason = failure.message();
    std::error_code ignored;
    if (!aside.empty()) fs::rename(aside, to, ignored);
    return false;
  }
  staging.placed = true;
  return true;
}

void releaseStaging(StagingFolder& staging) {
  std::error_code ignored;
  if (!staging.path.empty()) fs::remove_all(staging.path, ignored);
  if (!staging.placed && !staging.madeFolder.empty()) fs::remove_all(staging.madeFolder, ignored);
  staging.path.clear();
  staging.madeFolder.clear();
}
