#pragma once

// Draws the route of one control vertex as a 4-pixel line strip: through
// every key in interpolation mode 1, straight from the first key to the
// last in mode 0. Draws nothing for a vertex the mesh does not have.
void drawPath(int vertex);
