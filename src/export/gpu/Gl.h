#pragma once

// OpenGL 3.3 core entry points. Include only from .cpp files of the GPU path, never next to Qt's
// OpenGL headers; the functions come from libglvnd, which dispatches to the current EGL context.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
