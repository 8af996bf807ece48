#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/staged_output.h"
#include "video/encoder_process.h"

// Records of a clip being written: frames in, one video or GIF file out.

// The container and codec, chosen by the file name's extension.
enum class ClipFormat {
  kUnknown,
  kMp4,   // .mp4: H.264, yuv420p, index at the front (plays while loading)
  kWebm,  // .webm: VP9, yuv420p
  kGif,   // .gif: one palette of 256 colours made for the whole clip
};

// What the caller asks for.
struct ClipSettings {
  std::string path;  // the clip file; its extension chooses the format
  int width = 0;     // of the frames handed in, in pixels
  int height = 0;
  int frameRate = 0;  // frames per second
};

// A clip between openClip and finishClip (or abandonClip). The clip is
// written into a staging folder beside `settings.path` and renamed into
// place by finishClip, so the target never holds a partial file.
struct ClipWriter {
  ClipSettings settings;
  ClipFormat format = ClipFormat::kUnknown;
  int storedWidth = 0;  // the frame size in the file (even where needed)
  int storedHeight = 0;
  StagingFolder staging;  // path empty when nothing is staged
  EncoderProcess encoder;
  std::vector<std::uint8_t> frameBytes;  // one stored-size RGB frame, reused
  int frameCount = 0;                    // frames handed in so far
};
