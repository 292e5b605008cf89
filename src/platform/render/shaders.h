// The renderer's shaders, in the one dialect both OpenGL ES 3.0 and WebGL 2 accept (GLSL ES 3.00),
// but for the resolve, which only a desktop context of GL ES 3.1 or later is given.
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

// The multisampled world averaged into one colour per pixel, drawn as one triangle over the
// target. GLSL ES 3.10 (multisampled textures), so only on contexts that have them.
extern const char* const k_resolve_vertex;
extern const char* const k_resolve_fragment;

}  // namespace platform::render::shaders
