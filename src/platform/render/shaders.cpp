// Shader sources. Colours leave every fragment shader premultiplied by alpha, which is what the
// renderer's blending (one, one minus source alpha) expects.
#include "platform/render/shaders.h"

namespace platform::render::shaders {

// Holds GLSL source text in four vertex and fragment pairs: instanced meshes, world effect quads,
// screen quads and the multisample resolve. Within a pair, the outputs of the vertex stage must
// match the inputs of the fragment stage by name and type, and the layout locations must agree
// with the attribute setup of the draw. Flags per instance or a mode per vertex pass through to
// pick a branch, so one draw can mix kinds. The mesh vertex stage takes its world matrix as four
// columns and blends its gradient over local heights -0.5 to 0.5.
const char* const k_mesh_vertex = R"(#version 300 es
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 i_world0;
layout(location = 3) in vec4 i_world1;
layout(location = 4) in vec4 i_world2;
layout(location = 5) in vec4 i_world3;
layout(location = 6) in vec4 i_color;
layout(location = 7) in vec4 i_params;  // unlit, no fog
layout(location = 8) in vec4 i_color_top;
uniform mat4 u_view_proj;
out vec3 v_world;
out vec3 v_normal;
out vec4 v_color;
out vec2 v_flags;
void main() {
  mat4 world = mat4(i_world0, i_world1, i_world2, i_world3);
  vec4 p = world * vec4(a_position, 1.0);
  // For a translate-rotate-scale matrix, dividing by the squared axis lengths before applying it
  // gives the inverse-transpose normal without inverting a matrix per vertex.
  vec3 s2 = vec3(dot(world[0].xyz, world[0].xyz), dot(world[1].xyz, world[1].xyz),
                 dot(world[2].xyz, world[2].xyz));
  v_normal = mat3(world) * (a_normal / max(s2, vec3(1e-8)));
  v_world = p.xyz;
  // i_color at the mesh's local bottom, i_color_top at its top (the same colour without a gradient).
  v_color = mix(i_color, i_color_top, clamp(a_position.y + 0.5, 0.0, 1.0));
  v_flags = i_params.xy;
  gl_Position = u_view_proj * p;
}
)";

const char* const k_mesh_fragment = R"(#version 300 es
precision highp float;
uniform vec3 u_to_light;
uniform vec3 u_light_color;
uniform vec3 u_ambient;
uniform vec3 u_fog_color;
uniform vec2 u_fog;  // start, 1 / (end - start); 0 turns fog off
uniform vec3 u_camera_pos;
in vec3 v_world;
in vec3 v_normal;
in vec4 v_color;
in vec2 v_flags;  // unlit, no fog
out vec4 o_color;
void main() {
  vec3 base = v_color.rgb;
  vec3 to_eye = normalize(u_camera_pos - v_world);
  vec3 colour = base;
  if (v_flags.x < 0.5) {
    vec3 n = normalize(v_normal);
    if (!gl_FrontFacing) n = -n;
    float ndl = dot(n, u_to_light);
    // Wrapped diffuse keeps the shaded sides soft instead of black.
    float diffuse = clamp((ndl + 0.25) / 1.25, 0.0, 1.0);
    vec3 ambient = u_ambient * (0.8 + 0.2 * n.y);
    vec3 h = normalize(u_to_light + to_eye);
    float specular = pow(max(dot(n, h), 0.0), 40.0) * 0.3 * step(0.0, ndl);
    float rim = pow(1.0 - max(dot(n, to_eye), 0.0), 3.0) * 0.18;
    colour = base * (ambient + u_light_color * diffuse) + u_light_color * specular + vec3(rim);
    // A soft shoulder instead of a hard clip: a bright light on a saturated colour would
    // otherwise flatten a box's lit top and its side into one colour.
    vec3 over = max(colour - 0.75, 0.0);
    colour = min(colour, 0.75) + 0.25 * (1.0 - exp(-over / 0.25));
  }
  float fog = clamp((length(v_world - u_camera_pos) - u_fog.x) * u_fog.y, 0.0, 1.0);
  colour = mix(colour, u_fog_color, fog * (1.0 - v_flags.y));
  o_color = vec4(colour * v_color.a, v_color.a);
}
)";

// Positions are already in world space, so there is no model matrix. The mode comes in as a float;
// adding 0.5 before the cast keeps 2.9999 from becoming 2. It is passed flat because integers
// cannot be interpolated, so the vertices of a quad must share one mode.
const char* const k_effect_vertex = R"(#version 300 es
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
layout(location = 3) in float a_mode;
uniform mat4 u_view_proj;
out vec3 v_world;
out vec2 v_uv;
out vec4 v_color;
flat out int v_mode;
void main() {
  v_world = a_position;
  v_uv = a_uv;
  v_color = a_color;
  v_mode = int(a_mode + 0.5);
  gl_Position = u_view_proj * vec4(a_position, 1.0);
}
)";

// Shadows fade out with fog instead of taking its colour, or they would show as pale patches in
// the distance. Blob shadows also ignore the vertex colour and use its alpha alone. At q = (0.8,
// 0.8) a round shadow is past its rim (length 1.13), while a box shadow still reaches there
// (0.95). The 1e-4 floor on w keeps the two smoothstep edges apart, as equal edges are undefined.
const char* const k_effect_fragment = R"(#version 300 es
precision highp float;
uniform sampler2D u_font;
uniform vec3 u_fog_color;
uniform vec2 u_fog;
uniform vec3 u_camera_pos;
in vec3 v_world;
in vec2 v_uv;
in vec4 v_color;
flat in int v_mode;
out vec4 o_color;
void main() {
  float fog = clamp((length(v_world - u_camera_pos) - u_fog.x) * u_fog.y, 0.0, 1.0);
  vec3 colour = v_color.rgb;
  float a = v_color.a;
  if (v_mode == 0 || v_mode == 4) {  // blob shadow: dark, soft towards its rim, gone in the fog
    vec2 q = abs(v_uv * 2.0 - 1.0);
    // A box shadow is a superellipse: a rectangle with soft, rounded corners.
    float d = v_mode == 0 ? length(q) : pow(pow(q.x, 4.0) + pow(q.y, 4.0), 0.25);
    a *= (1.0 - smoothstep(0.15, 1.0, d)) * (1.0 - fog);
    colour = vec3(0.05, 0.06, 0.12);
  } else if (v_mode == 1) {   // particle: a soft round dot
    float d = length(v_uv * 2.0 - 1.0);
    a *= 1.0 - smoothstep(0.55, 1.0, d);
    colour = mix(colour, u_fog_color, fog);
  } else if (v_mode == 2) {   // trail: soft across its width
    a *= 1.0 - smoothstep(0.6, 1.0, abs(v_uv.y * 2.0 - 1.0));
    colour = mix(colour, u_fog_color, fog);
  } else if (v_mode == 3) {   // 3D text glyph from the distance field
    float d = texture(u_font, v_uv).r;
    float w = max(fwidth(d) * 0.75, 1e-4);
    a *= smoothstep(0.5 - w, 0.5 + w, d);
    colour = mix(colour, u_fog_color, fog);
  } else {                    // its soft drop shadow
    float d = texture(u_font, v_uv).r;
    a *= smoothstep(0.28, 0.52, d) * (1.0 - fog);
  }
  o_color = vec4(colour * a, a);
}
)";

// Maps pixels to clip space and flips y, because GL's y axis points up: on an 800 x 600 screen,
// pixel (200, 150) lands at (-0.5, 0.5). Depth is constant, so which quad covers another depends
// on draw order.
const char* const k_ui_vertex = R"(#version 300 es
layout(location = 0) in vec2 a_position;  // framebuffer pixels, origin top-left
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
layout(location = 3) in float a_mode;
uniform vec2 u_screen;
out vec2 v_uv;
out vec4 v_color;
flat out int v_mode;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  v_mode = int(a_mode + 0.5);
  gl_Position = vec4(a_position.x / u_screen.x * 2.0 - 1.0, 1.0 - a_position.y / u_screen.y * 2.0, 0.0, 1.0);
}
)";

// The tint is multiplied by its own alpha to match the premultiplied atlas: a texel (0.5, 0, 0,
// 0.5) under half-transparent white gives (0.25, 0, 0, 0.25). The shadow's ramp starts at 0.28,
// outside the glyph edge at 0.5, so it spreads past the letters.
const char* const k_ui_fragment = R"(#version 300 es
precision highp float;
uniform sampler2D u_sprites;
uniform sampler2D u_font;
in vec2 v_uv;
in vec4 v_color;
flat in int v_mode;
out vec4 o_color;
void main() {
  if (v_mode == 0) {          // sprite or fill: the atlas is premultiplied
    o_color = texture(u_sprites, v_uv) * vec4(v_color.rgb * v_color.a, v_color.a);
    return;
  }
  float d = texture(u_font, v_uv).r;
  float a;
  if (v_mode == 1) {          // crisp text
    float w = max(fwidth(d) * 0.75, 1e-4);
    a = smoothstep(0.5 - w, 0.5 + w, d);
  } else {                    // soft drop shadow behind text
    a = smoothstep(0.28, 0.52, d);
  }
  a *= v_color.a;
  o_color = vec4(v_color.rgb * a, a);
}
)";

// The corners come from gl_VertexID, so the draw needs three vertices and no attributes. The
// version must equal that of the fragment stage, since ES does not link mixed versions.
const char* const k_resolve_vertex = R"(#version 310 es
void main() {
  // Vertices 0, 1, 2 at (-1, -1), (3, -1) and (-1, 3): one triangle covering the target.
  gl_Position = vec4(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1), 0.0, 1.0);
}
)";

// Fetches by target pixel without scaling, so image and target must line up pixel for pixel.
// u_samples must equal the image's sample count, and zero would divide by zero. Averaging
// premultiplied colours weights them by coverage.
const char* const k_resolve_fragment = R"(#version 310 es
precision highp float;
precision highp int;
uniform highp sampler2DMS u_image;
uniform int u_samples;
out vec4 o_color;
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  vec4 sum = vec4(0.0);
  for (int i = 0; i < u_samples; ++i) sum += texelFetch(u_image, p, i);
  o_color = sum / float(u_samples);
}
)";

}  // namespace platform::render::shaders
