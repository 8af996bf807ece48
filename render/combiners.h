#pragma once

// The two combiner programmes: 1 is loaded at start-up, 2 for every
// normal-mapped patch.
constexpr int kStartupCombinerProgramme = 1;
constexpr int kPassCombinerProgramme = 2;

// Loads combiner programme 1 (start-up) or 2 (pass) through the entry
// points of `ext` and enables the register combiners. Programme 1 lights
// with (g * sat(N.L))^2 where the cube-map blue is at least 0.5, programme 2
// with s * g * sat(N.L), s = sat(8 Lz); N and L are the expanded texels of
// units 0 and 1, g the unit-0 alpha. Every call reissues the whole
// programme. Does nothing when `ext` lacks a combiner entry point; any
// programme other than 1 or 2 is a caller mistake.
void setUpCombiners(int programme);

// Pass states; each sets every state its pass relies on (blending off,
// depth test GL_LESS, all colour channels written, then texture units 1
// and 0, then the combiners) and leaves texture unit 0 active.
//   firstPassState:     cube map on unit 1, atlas bound and enabled on
//                       unit 0, programme 2 loaded and enabled.
//   secondPassState:    cube map on unit 1, atlas bound and enabled on
//                       unit 0, combiners and lighting off.
//   plainLightingState: both units off, combiners off, lighting on.
void firstPassState();
void secondPassState();
void plainLightingState();
