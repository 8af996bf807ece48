#pragma once

// OpenGL, GLU and the extension tokens and function-pointer types, included
// in one place so every renderer file sees the same declarations.
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
