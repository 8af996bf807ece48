#pragma once

// Loads combiner programme 1 (start-up) or 2 (pass) and enables the
// register combiners.
void setUpCombiners(int programme);

// Pass states; each sets every state its pass relies on and leaves texture
// unit 0 active.
void firstPassState();
void secondPassState();
void plainLightingState();
