#pragma once

#include <string>

// Output written beside its target and renamed into place: a reader never
// finds a half-written target, and a failure leaves the old target as it
// was. A writer makes a staging folder beside the target, writes its files
// (or a whole folder) into it under names of its own choosing (not
// starting with '.'), places each into its target, and releases the
// staging folder on success and failure alike.
//
// The staging folder is ".NAME.XXXXXX" (NAME the target's file name, X
// random) in the target's own folder, so every rename stays on one file
// system. Messages are the system's reason only ("No such file or
// directory"); the caller names the file and what it was doing. Nothing
// here prints. Two threads may stage different targets at once.

// Whether makeStagingFolder makes the folders missing on the way to the
// target.
enum class MissingFolders {
  kRefuse, // a missing folder is a failure
  kMake,   // made, and removed again by releaseStaging when nothing was placed
};

struct StagingFolder {
  std::string path;          // the staging folder; empty when none is made
  std::string madeFolder;    // the topmost folder made for the target, or empty
  bool placed = false;       // placeStaged has put something in place
};

// Makes the staging folder for `target` (a file or folder path, relative to
// the working directory or absolute; a trailing '/' is ignored). Returns
// false with the reason when a folder on the way is missing (and `missing`
// is kRefuse) or cannot be made; nothing is then left behind.
bool makeStagingFolder(const std::string& target, MissingFolders missing, StagingFolder& staging,
                       std::string& reason);

// The path of entry `name` inside the staging folder.
std::string stagedPath(const StagingFolder& staging, const std::string& name);

// Renames staged entry `name` to `target`, which must lie in the folder
// the staging folder was made in. A file replaces an existing file in one
// step. A folder replaces an existing folder, which is first moved into the
// staging folder (so releaseStaging removes it) and moved back when the
// rename fails. A file never replaces a folder, nor a folder a file.
// Returns false with the reason, the old target then unchanged.
bool placeStaged(StagingFolder& staging, const std::string& name, const std::string& target,
                 std::string& reason);

// Removes the staging folder and everything still in it, and the folders
// makeStagingFolder made when nothing was placed. Safe to call more than
// once, and on a record makeStagingFolder never filled.
void releaseStaging(StagingFolder& staging);
