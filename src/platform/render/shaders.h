// The renderer's shaders, in the one dialect both OpenGL ES 3.0 and WebGL 2 accept (GLSL ES 3.00).
#pragma once

namespace platform::render::shaders {

// Instanced colour-material meshes: one directional light, ambient, fog by distance.
extern const char* const k_mesh_vertex;
extern const char* const k_mesh_fragment;

// World-space effect quads: blob shadows, soft particles, trail ribbons and 3D text glyphs.
extern const char* const k_effect_vertex;
extern const char* const k_effect_fragment;

// Screen-space quads of the canvas and the backdrop: sprites, fills and distance-field text.
extern const char* const k_ui_vertex;
extern const char* const k_ui_fragment;

}  // namespace platform::render::shaders
