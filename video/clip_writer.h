#pragma once

#include <cstdint>
#include <string>

#include "video/clip.h"

// Frames to a clip through the ffmpeg program, one frame at a time: memory
// stays that of one frame however long the clip. Every message is one line
// starting "video: " and naming the clip file.
//
// The sequence is openClip, addClipFrame for every frame in order, then
// finishClip; abandonClip instead of finishClip when the caller gives up.
// On any failure the writer has already been abandoned: no staged file is
// left and the target is untouched.

// The format of `path` by its extension (case ignored); kUnknown for any
// other.
ClipFormat findClipFormat(const std::string& path);

// The frame size a format stores for frames of width by height: H.264 and
// VP9 in yuv420p keep one colour sample per 2 x 2 pixels, so an odd width
// or height gets one more column or row, a copy of the last; GIF keeps
// any size.
void computeStoredSize(ClipFormat format, int width, int height, int& storedWidth,
                       int& storedHeight);

// Checks the settings (a known extension, sizes above 0, a frame rate
// above 0), makes the staging folder beside the target and starts the
// encoder. Returns false with a one-line message.
bool openClip(const ClipSettings& settings, ClipWriter& writer, std::string& error);

// Hands the encoder one frame: settings.width x settings.height RGB
// pixels, three bytes each, rows from the top down.
bool addClipFrame(ClipWriter& writer, const std::uint8_t* rgbPixels, std::string& error);

// Ends the encoding (for GIF: maps the frames to the palette made from all
// of them) and renames the clip into place. Needs at least one frame.
bool finishClip(ClipWriter& writer, std::string& error);

// Stops the encoder and removes everything staged.
void abandonClip(ClipWriter& writer);
