#pragma once

#include <string>

#include "export/morph_parameter.h"

// Names of the per-frame PNG files. A pattern may hold, any number of times:
//   %d, or %0Nd / %Nd with a width N of one or two digits: the frame index,
//       counted from 0 in drawing order, in printf's "%d" / "%0Nd" form;
//   {t}: the frame's morph parameter as formatMorphParameter writes it;
//   %%: a single '%'.
// Any other '%' sequence is an error.

// True when `pattern` uses only the placeholders above; else false with a
// one-line message naming the pattern and what was found.
bool checkOutputPattern(const std::string& pattern, std::string& error);

// True when `pattern` holds at least one placeholder that changes from
// frame to frame (an index or {t}).
bool patternNamesFrames(const std::string& pattern);

// The file name of frame `frameIndex` drawn at morph parameter t. Expects a
// pattern that checkOutputPattern accepts.
std::string formatOutputName(const std::string& pattern, int frameIndex, double t);
