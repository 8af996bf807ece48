/*
 * Defines the one renderer record, its texture names zero until set-up.
 */
#include "render/renderer_state.h"

RendererState renderer;
