// The GL ES 3 renderer: per frame it sorts mesh instances into groups of one kind, fills the effect
// and UI vertex buffers on the CPU, uploads them once, and issues one draw per group and batch.
#include "platform/render/gl_renderer.h"

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>  // WebGL 2: no multisampled textures, so every resolve is a blit
#else
#include <GLES3/gl31.h>
#define TAPDRIFT_SHADER_RESOLVE 1
#endif

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/render/font.h"
#include "platform/render/procedural_mesh.h"
#include "platform/render/program_cache.h"
#include "platform/render/shaders.h"
#include "platform/render/sprite_atlas.h"

namespace platform::render {
namespace {

enum EffectMode {
  k_effect_shadow = 0,
  k_effect_particle = 1,
  k_effect_trail = 2,
  k_effect_glyph = 3,
  k_effect_box_shadow = 4,
  k_effect_glyph_shadow = 5
};
enum UiMode { k_ui_sprite = 0, k_ui_text = 1, k_ui_text_shadow = 2 };

// A curved mesh whose radius is below this share of the view's half height is drawn with fewer
// triangles: at 1280 pixels that is a ball under about 50 pixels across, where the coarser
// outline cannot be told apart.
constexpr float k_low_detail_share = 0.04f;

const void* offset_of(std::size_t bytes) { return reinterpret_cast<const void*>(bytes); }

// The layout both quad vertex kinds share (effects, user interface): position (3 or 2 floats),
// uv, colour and mode, as attributes 0 to 3 of the bound vertex array and buffer.
template <typename Vertex>
void quad_vertex_layout(int position_floats) {
  const auto attribute = [](GLuint index, GLint floats, std::size_t offset) {
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, floats, GL_FLOAT, GL_FALSE, sizeof(Vertex), offset_of(offset));
  };
  attribute(0, position_floats, offsetof(Vertex, position));
  attribute(1, 2, offsetof(Vertex, uv));
  attribute(2, 4, offsetof(Vertex, color));
  attribute(3, 1, offsetof(Vertex, mode));
}

// Every texture of the renderer is sampled smoothly and clamped at its edges; min_filter says
// whether it has mip levels.
void filter_bound_texture(GLint min_filter) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

glm::vec4 clamp_color(glm::vec4 c) { return glm::clamp(c, glm::vec4(0.0f), glm::vec4(1.0f)); }

// The atlas and its mip levels (as many as the texture's GL_TEXTURE_MAX_LEVEL, 2), into the bound texture.
void upload_sprite_levels(const SpriteAtlas& sprites) {
  int w = sprites.atlas_width(), h = sprites.atlas_height();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, sprites.atlas().data());
  for (int n = 1; n <= 2; ++n) {
    w /= 2;
    h /= 2;
    glTexImage2D(GL_TEXTURE_2D, n, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, sprites.level(n).data());
  }
  sprites.mark_uploaded();
}

}  // namespace

Renderer::~Renderer() { shutdown(); }

bool Renderer::init(const Font& font, const SpriteAtlas& sprites, std::string* error) {
  if (!font.loaded()) {
    if (error) *error = "font not loaded";
    return false;
  }
  font_ = &font;
  sprites_ = &sprites;
  target_known_ = -1;
  programs_.open(program_cache_path_);
  mesh_program_ = programs_.link(shaders::k_mesh_vertex, shaders::k_mesh_fragment, error);
  effect_program_ = programs_.link(shaders::k_effect_vertex, shaders::k_effect_fragment, error);
  ui_program_ = programs_.link(shaders::k_ui_vertex, shaders::k_ui_fragment, error);
  if (!mesh_program_ || !effect_program_ || !ui_program_) {
    shutdown();
    return false;
  }
  mesh_view_proj_ = glGetUniformLocation(mesh_program_, "u_view_proj");
  mesh_to_light_ = glGetUniformLocation(mesh_program_, "u_to_light");
  mesh_light_color_ = glGetUniformLocation(mesh_program_, "u_light_color");
  mesh_ambient_ = glGetUniformLocation(mesh_program_, "u_ambient");
  mesh_fog_color_ = glGetUniformLocation(mesh_program_, "u_fog_color");
  mesh_fog_ = glGetUniformLocation(mesh_program_, "u_fog");
  mesh_camera_pos_ = glGetUniformLocation(mesh_program_, "u_camera_pos");
  effect_view_proj_ = glGetUniformLocation(effect_program_, "u_view_proj");
  effect_font_ = glGetUniformLocation(effect_program_, "u_font");
  effect_fog_color_ = glGetUniformLocation(effect_program_, "u_fog_color");
  effect_fog_ = glGetUniformLocation(effect_program_, "u_fog");
  effect_camera_pos_ = glGetUniformLocation(effect_program_, "u_camera_pos");
  ui_screen_ = glGetUniformLocation(ui_program_, "u_screen");
  ui_sprites_ = glGetUniformLocation(ui_program_, "u_sprites");
  ui_font_ = glGetUniformLocation(ui_program_, "u_font");

  glGenBuffers(1, &instance_vbo_);
  for (int i = 0; i < k_mesh_kind_count * k_mesh_detail_count; ++i) {
    const int k = i / k_mesh_detail_count, detail = i % k_mesh_detail_count;
    const MeshData data = build_mesh(static_cast<MeshKind>(k), static_cast<MeshDetail>(detail));
    MeshGpu& m = meshes_[k][detail];
    m.index_count = static_cast<int>(data.indices.size());
    m.double_sided = data.double_sided;
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vbo);
    glGenBuffers(1, &m.ibo);
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                 data.vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), offset_of(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), offset_of(sizeof(glm::vec3)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint16_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    // The per-instance attributes; their offsets are set per group at draw time, since GL ES 3.0
    // has no base-instance draw.
    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
    for (int a = 2; a <= 8; ++a) {
      glEnableVertexAttribArray(static_cast<GLuint>(a));
      glVertexAttribDivisor(static_cast<GLuint>(a), 1);
    }
  }

  glGenVertexArrays(1, &effect_vao_);
  glGenBuffers(1, &effect_vbo_);
  glGenBuffers(1, &quad_ibo_);
  glBindVertexArray(effect_vao_);
  glBindBuffer(GL_ARRAY_BUFFER, effect_vbo_);
  quad_vertex_layout<EffectVertex>(3);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quad_ibo_);

  glGenVertexArrays(1, &ui_vao_);
  glGenBuffers(1, &ui_vbo_);
  glBindVertexArray(ui_vao_);
  glBindBuffer(GL_ARRAY_BUFFER, ui_vbo_);
  quad_vertex_layout<UiVertex>(2);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quad_ibo_);
  glBindVertexArray(0);

  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glGenTextures(1, &font_texture_);
  glBindTexture(GL_TEXTURE_2D, font_texture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, font.atlas_width(), font.atlas_height(), 0, GL_RED, GL_UNSIGNED_BYTE,
               font.atlas().data());
  filter_bound_texture(GL_LINEAR);

  glGenTextures(1, &sprite_texture_);
  glBindTexture(GL_TEXTURE_2D, sprite_texture_);
  filter_bound_texture(GL_LINEAR_MIPMAP_LINEAR);
  // Sprites are shrunk a lot on small screens; the few mip levels this needs stay inside the gaps.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 2);
  upload_sprite_levels(sprites);

  ensure_quad_indices(4096);
  programs_.save();
  ready_ = glGetError() == GL_NO_ERROR;
  if (!ready_ && error) *error = "GL error while creating renderer objects";
  return ready_;
}

void Renderer::set_shader_resolve(bool on) {
  if (on == shader_resolve_wanted_) return;
  shader_resolve_wanted_ = on;
  free_msaa();  // the next frame makes the target the chosen resolve needs
}

void Renderer::free_msaa() {
  if (msaa_fbo_) glDeleteFramebuffers(1, &msaa_fbo_);
  if (msaa_texture_) {
    glDeleteTextures(1, &msaa_colour_);
    msaa_colour_ = 0;
  }
  const unsigned buffers[] = {msaa_colour_, msaa_depth_};
  if (msaa_colour_ || msaa_depth_) glDeleteRenderbuffers(2, buffers);
  msaa_fbo_ = msaa_colour_ = msaa_depth_ = 0;
  msaa_width_ = msaa_height_ = msaa_samples_ = 0;
  msaa_texture_ = false;
}

bool Renderer::ensure_resolve_program() {
#ifdef TAPDRIFT_SHADER_RESOLVE
  if (resolve_program_) return true;
  if (resolve_tried_) return false;
  resolve_tried_ = true;
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  if (major < 3 || (major == 3 && minor < 1)) return false;
  resolve_program_ = programs_.link(shaders::k_resolve_vertex, shaders::k_resolve_fragment, nullptr);
  programs_.save();
  if (!resolve_program_) return false;
  resolve_samples_ = glGetUniformLocation(resolve_program_, "u_samples");
  glUseProgram(resolve_program_);
  glUniform1i(glGetUniformLocation(resolve_program_, "u_image"), 0);  // the texture unit
  // The triangle comes from the vertex index alone: the vertex array is empty.
  glGenVertexArrays(1, &resolve_vao_);
  return true;
#else
  return false;
#endif
}

bool Renderer::ensure_msaa(int width, int height, unsigned colour_format) {
  GLint max_samples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
  const int samples = std::min(samples_, static_cast<int>(max_samples));
  if (samples <= 1) return false;
  const bool texture = shader_resolve_wanted_ && ensure_resolve_program();
  if (msaa_fbo_ && msaa_width_ == width && msaa_height_ == height && msaa_samples_ == samples &&
      msaa_texture_ == texture)
    return true;
  free_msaa();
  glGenFramebuffers(1, &msaa_fbo_);
  glGenRenderbuffers(1, &msaa_depth_);
  msaa_texture_ = texture;
  msaa_resolve_samples_ = samples;
#ifdef TAPDRIFT_SHADER_RESOLVE
  if (texture) {
    glGenTextures(1, &msaa_colour_);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, msaa_colour_);
    glTexStorage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, colour_format, width, height, GL_TRUE);
    // A driver may give more samples than asked for: the resolve averages all it gave.
    glGetTexLevelParameteriv(GL_TEXTURE_2D_MULTISAMPLE, 0, GL_TEXTURE_SAMPLES, &msaa_resolve_samples_);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
  }
#endif
  if (!texture) {
    glGenRenderbuffers(1, &msaa_colour_);
    glBindRenderbuffer(GL_RENDERBUFFER, msaa_colour_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, colour_format, width, height);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, msaa_depth_);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, msaa_fbo_);
#ifdef TAPDRIFT_SHADER_RESOLVE
  if (texture) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, msaa_colour_, 0);
#endif
  if (!texture) glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaa_colour_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msaa_depth_);
  // A multisampled texture is newer to drivers than a renderbuffer: any error on the way (too many
  // samples for a texture, say) is taken as this driver's no.
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE || (texture && glGetError() != GL_NO_ERROR)) {
    free_msaa();
    if (texture) {
      // This driver cannot render into the multisampled texture: its own blit resolves instead.
      shader_resolve_wanted_ = false;
      return ensure_msaa(width, height, colour_format);
    }
    samples_ = 0;
    return false;
  }
  msaa_width_ = width;
  msaa_height_ = height;
  msaa_samples_ = samples;
  msaa_verify_ = true;
  return true;
}

void Renderer::resolve_msaa(unsigned into, int width, int height) {
#ifdef TAPDRIFT_SHADER_RESOLVE
  if (msaa_texture_) {
    glBindFramebuffer(GL_FRAMEBUFFER, into);
    glViewport(0, 0, width, height);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glUseProgram(resolve_program_);
    glUniform1i(resolve_samples_, msaa_resolve_samples_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, msaa_colour_);
    glBindVertexArray(resolve_vao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
    glEnable(GL_BLEND);
    // A resolve the driver refused would leave the frame empty: from the next frame on, its blit.
    if (msaa_verify_) {
      msaa_verify_ = false;
      if (glGetError() != GL_NO_ERROR) {
        free_msaa();
        shader_resolve_wanted_ = false;
      }
    }
    return;
  }
#endif
  glBindFramebuffer(GL_READ_FRAMEBUFFER, msaa_fbo_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, into);
  glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // A resolve the driver refuses (a window whose format differs) would leave the frame empty:
  // from the next frame on, draw without multisampling. Asked once per new target only: in a
  // browser every glGetError waits for the GPU process, a stall in each frame.
  if (msaa_verify_) {
    msaa_verify_ = false;
    if (glGetError() != GL_NO_ERROR) {
      free_msaa();
      samples_ = 0;
    }
  }
}

void Renderer::free_scene_target() {
  if (scene_fbo_) glDeleteFramebuffers(1, &scene_fbo_);
  if (scene_colour_) glDeleteTextures(1, &scene_colour_);
  if (scene_depth_) glDeleteRenderbuffers(1, &scene_depth_);
  scene_fbo_ = scene_colour_ = scene_depth_ = 0;
  scene_width_ = scene_height_ = 0;
}

bool Renderer::ensure_scene_target(int width, int height, bool depth, unsigned colour_format) {
  if (scene_fbo_ && scene_width_ == width && scene_height_ == height && (scene_depth_ != 0) == depth) return true;
  free_scene_target();
  // A texture, stretched by a textured quad: a stretching blit is far slower on some drivers
  // (SwiftShader copies it pixel by pixel), and no faster anywhere.
  glGenTextures(1, &scene_colour_);
  glBindTexture(GL_TEXTURE_2D, scene_colour_);
  // The same format as the multisampled target: a resolve copies between equal formats only.
  glTexStorage2D(GL_TEXTURE_2D, 1, colour_format, width, height);
  filter_bound_texture(GL_LINEAR);
  glGenFramebuffers(1, &scene_fbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, scene_fbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, scene_colour_, 0);
  if (depth) {
    glGenRenderbuffers(1, &scene_depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, scene_depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, scene_depth_);
  }
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    free_scene_target();
    scene_target_broken_ = true;  // not tried again, frame after frame, on this context
    return false;
  }
  scene_width_ = width;
  scene_height_ = height;
  return true;
}

void Renderer::shutdown() {
  target_known_ = -1;
  free_msaa();
  free_scene_target();
  scene_target_broken_ = false;
  if (resolve_program_) glDeleteProgram(resolve_program_);
  if (resolve_vao_) glDeleteVertexArrays(1, &resolve_vao_);
  resolve_program_ = resolve_vao_ = 0;
  resolve_samples_ = -1;
  resolve_tried_ = false;
  if (!mesh_program_ && !effect_program_ && !ui_program_ && !instance_vbo_) return;
  for (auto& kind : meshes_) {
    for (MeshGpu& m : kind) {
      glDeleteVertexArrays(1, &m.vao);
      glDeleteBuffers(1, &m.vbo);
      glDeleteBuffers(1, &m.ibo);
      m = MeshGpu{};
    }
  }
  const unsigned buffers[] = {instance_vbo_, effect_vbo_, ui_vbo_, quad_ibo_};
  glDeleteBuffers(4, buffers);
  const unsigned arrays[] = {effect_vao_, ui_vao_};
  glDeleteVertexArrays(2, arrays);
  const unsigned textures[] = {font_texture_, sprite_texture_};
  glDeleteTextures(2, textures);
  glDeleteProgram(mesh_program_);
  glDeleteProgram(effect_program_);
  glDeleteProgram(ui_program_);
  mesh_program_ = effect_program_ = ui_program_ = 0;
  instance_vbo_ = effect_vbo_ = ui_vbo_ = quad_ibo_ = effect_vao_ = ui_vao_ = 0;
  font_texture_ = sprite_texture_ = 0;
  instance_capacity_ = effect_capacity_ = ui_capacity_ = quad_index_capacity_ = 0;
  ready_ = false;
}

void Renderer::upload(unsigned buffer, const void* data, std::size_t bytes, std::size_t& capacity) {
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  if (bytes > capacity) {
    capacity = std::max(bytes, capacity * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_DYNAMIC_DRAW);
  } else {
    // Orphaning lets the driver keep drawing last frame's data while this one is written.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_DYNAMIC_DRAW);
  }
  if (bytes > 0) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
}

void Renderer::ensure_quad_indices(std::size_t quads) {
  if (quads <= quad_index_capacity_) return;
  const std::size_t n = std::max(quads, quad_index_capacity_ * 2);
  quad_indices_.resize(n * 6);
  for (std::size_t q = 0; q < n; ++q) {
    const auto v = static_cast<std::uint32_t>(q * 4);
    std::uint32_t* i = &quad_indices_[q * 6];
    i[0] = v;
    i[1] = v + 1;
    i[2] = v + 2;
    i[3] = v;
    i[4] = v + 2;
    i[5] = v + 3;
  }
  // The index buffer is bound inside both quad VAOs; binding either one and refilling it serves both.
  glBindVertexArray(effect_vao_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(quad_indices_.size() * sizeof(std::uint32_t)),
               quad_indices_.data(), GL_STATIC_DRAW);
  glBindVertexArray(0);
  quad_index_capacity_ = n;
}

void Renderer::build_instances(const DrawList& list, float detail_scale) {
  // A counting sort by (transparent, kind, detail): opaque groups first, then blended ones.
  constexpr int k_per_pass = k_mesh_kind_count * k_mesh_detail_count;
  constexpr int k_keys = 2 * k_per_pass;
  std::uint32_t counts[k_keys] = {};
  const glm::vec3 eye = list.camera.position;
  const bool ortho = list.camera.orthographic;
  auto key_of = [&](const MeshInstance& m) {
    // The low detail serves an instance that spans less than a small share of the view's height.
    const float radius = 0.5f * std::sqrt(std::max({glm::dot(glm::vec3(m.world[0]), glm::vec3(m.world[0])),
                                                    glm::dot(glm::vec3(m.world[1]), glm::vec3(m.world[1])),
                                                    glm::dot(glm::vec3(m.world[2]), glm::vec3(m.world[2]))}));
    const float reach = ortho ? 1.0f : glm::length(glm::vec3(m.world[3]) - eye);
    const bool flat = m.kind == MeshKind::box || m.kind == MeshKind::quad;
    const bool low = !flat && radius < k_low_detail_share * detail_scale * reach;
    return ((m.flags & k_mesh_transparent) ? k_per_pass : 0) + static_cast<int>(m.kind) * k_mesh_detail_count +
           (low ? 1 : 0);
  };
  for (const MeshInstance& m : list.meshes) ++counts[key_of(m)];
  std::uint32_t starts[k_keys];
  std::uint32_t running = 0;
  groups_.clear();
  for (int k = 0; k < k_keys; ++k) {
    starts[k] = running;
    if (counts[k] > 0) {
      const int in_pass = k % k_per_pass;
      groups_.push_back({static_cast<std::uint8_t>(in_pass / k_mesh_detail_count),
                         static_cast<std::uint8_t>(in_pass % k_mesh_detail_count), k >= k_per_pass, running,
                         counts[k]});
    }
    running += counts[k];
  }
  instances_.resize(list.meshes.size());
  for (const MeshInstance& m : list.meshes) {
    InstanceData& d = instances_[starts[key_of(m)]++];
    std::memcpy(d.world, &m.world[0][0], sizeof d.world);
    const glm::vec4 c = m.color * m.tint;
    const glm::vec4 bottom = c * m.gradient_bottom, top = c * m.gradient_top;
    std::memcpy(d.color, &bottom[0], sizeof d.color);
    std::memcpy(d.color_top, &top[0], sizeof d.color_top);
    d.params[0] = (m.flags & k_mesh_unlit) ? 1.0f : 0.0f;
    d.params[1] = (m.flags & k_mesh_no_fog) ? 1.0f : 0.0f;
    d.params[2] = d.params[3] = 0.0f;
  }
}

void Renderer::add_effect_quad(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d,
                               const glm::vec4& color, float mode, float u0, float v0, float u1, float v1) {
  const glm::vec3* corners[4] = {&a, &b, &c, &d};
  const float uvs[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
  for (int i = 0; i < 4; ++i) {
    EffectVertex v;
    v.position[0] = corners[i]->x;
    v.position[1] = corners[i]->y;
    v.position[2] = corners[i]->z;
    v.uv[0] = uvs[i][0];
    v.uv[1] = uvs[i][1];
    v.color[0] = color.r;
    v.color[1] = color.g;
    v.color[2] = color.b;
    v.color[3] = color.a;
    v.mode = mode;
    effects_.push_back(v);
  }
}

void Renderer::build_effects(const DrawList& list) {
  effects_.clear();
  for (const BlobShadow& s : list.shadows) {
    glm::vec3 u = s.axis_u, v = s.axis_v;
    glm::vec3 p = s.position;
    glm::vec4 span = s.span;
    if (u == glm::vec3(0.0f) && v == glm::vec3(0.0f)) {
      u = {s.size * 0.5f, 0.0f, 0.0f};
      v = {0.0f, 0.0f, s.size * 0.5f};
      span = {-1.0f, -1.0f, 1.0f, 1.0f};
      // Lifted a little off the ground so that it never fights the surface below for depth.
      p.y += 0.02f;
    }
    // The corners of the kept part, with the texture coordinates of the whole blob there.
    const float a0 = span.x, b0 = span.y, a1 = span.z, b1 = span.w;
    add_effect_quad(p + a0 * u + b0 * v, p + a1 * u + b0 * v, p + a1 * u + b1 * v, p + a0 * u + b1 * v,
                    glm::vec4(0, 0, 0, s.opacity), s.box ? k_effect_box_shadow : k_effect_shadow, (a0 + 1.0f) * 0.5f,
                    (b0 + 1.0f) * 0.5f, (a1 + 1.0f) * 0.5f, (b1 + 1.0f) * 0.5f);
  }
  shadow_quads_ = list.shadows.size();

  for (const Particle& p : list.particles) {
    const glm::vec3 r = camera_right_ * (p.size * 0.5f);
    const glm::vec3 u = camera_up_ * (p.size * 0.5f);
    add_effect_quad(p.position - r - u, p.position + r - u, p.position + r + u, p.position - r + u, p.color,
                    k_effect_particle);
  }

  for (const Trail& t : list.trails) {
    if (t.point_count < 2 || t.first_point + t.point_count > list.trail_points.size()) continue;
    const glm::vec3* pts = &list.trail_points[t.first_point];
    const float last = static_cast<float>(t.point_count - 1);
    auto side_at = [&](std::uint32_t i) {
      const glm::vec3 prev = pts[i > 0 ? i - 1 : i];
      const glm::vec3 next = pts[i + 1 < t.point_count ? i + 1 : i];
      const glm::vec3 to_eye = list.camera.position - pts[i];
      glm::vec3 side = glm::cross(next - prev, to_eye);
      const float len = glm::length(side);
      side = len > 1e-6f ? side / len : camera_right_;
      const float f = static_cast<float>(i) / last;
      return side * (0.5f * (t.width + (t.end_width - t.width) * f));
    };
    auto color_at = [&](std::uint32_t i) {
      return clamp_color(glm::mix(t.color, t.end_color, static_cast<float>(i) / last));
    };
    glm::vec3 side0 = side_at(0);
    glm::vec4 color0 = color_at(0);
    for (std::uint32_t i = 0; i + 1 < t.point_count; ++i) {
      const glm::vec3 side1 = side_at(i + 1);
      const glm::vec4 color1 = color_at(i + 1);
      // The quad takes the newer end's colour; the older end's vertices are set below.
      const std::size_t first = effects_.size();
      add_effect_quad(pts[i] - side0, pts[i + 1] - side1, pts[i + 1] + side1, pts[i] + side0, color0, k_effect_trail,
                      0.0f, 0.0f, 1.0f, 1.0f);
      for (std::size_t v : {first + 1, first + 2}) {
        effects_[v].color[0] = color1.r;
        effects_[v].color[1] = color1.g;
        effects_[v].color[2] = color1.b;
        effects_[v].color[3] = color1.a;
      }
      side0 = side1;
      color0 = color1;
    }
  }

  // Texts within the world first, then those drawn over it: the overlay is the batch's tail.
  for (const WorldText& t : list.world_texts)
    if (!t.overlay) add_world_text(list, t);
  const std::size_t overlay_first = effects_.size();
  for (const WorldText& t : list.world_texts)
    if (t.overlay) add_world_text(list, t);
  overlay_quads_ = (effects_.size() - overlay_first) / 4;
}

void Renderer::add_world_text(const DrawList& list, const WorldText& t) {
  {
    const std::string_view text = list.text_of(t.text_offset, t.text_length);
    const TextSize size = font_->measure(text, t.size, t.bold);
    const float left = size.width * t.pivot.x;
    const float top = size.height * t.pivot.y;
    auto emit = [&](glm::vec3 offset, const glm::vec4& color, float mode) {
      font_->layout(text, t.size, t.bold, 0.0f, size.width, t.align_x, [&](const GlyphQuad& g) {
        // Layout y grows downward; the text plane's y grows upward.
        auto at = [&](float x, float y) {
          return glm::vec3(t.world * glm::vec4(x - left + offset.x, top - y + offset.y, offset.z, 1.0f));
        };
        add_effect_quad(at(g.x0, g.y1), at(g.x1, g.y1), at(g.x1, g.y0), at(g.x0, g.y0), color, mode, g.u0, g.v1, g.u1,
                        g.v0);
      });
    };
    // The shadow goes first (the batch is drawn in order), a little down and behind the text.
    if (t.shadow_color.a > 0.0f)
      emit({0.03f * t.size, -0.06f * t.size, 0.02f * t.size}, t.shadow_color, k_effect_glyph_shadow);
    emit(glm::vec3(0.0f), t.color, k_effect_glyph);
  }
}

void Renderer::add_ui_quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                           const glm::vec4& color, float mode) {
  const float xs[4] = {x0, x1, x1, x0};
  const float ys[4] = {y0, y0, y1, y1};
  const float us[4] = {u0, u1, u1, u0};
  const float vs[4] = {v0, v0, v1, v1};
  for (int i = 0; i < 4; ++i) {
    UiVertex v;
    v.position[0] = xs[i];
    v.position[1] = ys[i];
    v.uv[0] = us[i];
    v.uv[1] = vs[i];
    v.color[0] = color.r;
    v.color[1] = color.g;
    v.color[2] = color.b;
    v.color[3] = color.a;
    v.mode = mode;
    ui_.push_back(v);
  }
}

void Renderer::add_ui_quad_gradient(float x0, float y0, float x1, float y1, const glm::vec4& top,
                                    const glm::vec4& bottom) {
  const SpriteInfo& white = sprites_->sprite(SpriteAtlas::k_white);
  const std::size_t first = ui_.size();
  add_ui_quad(x0, y0, x1, y1, white.u0, white.v0, white.u1, white.v1, top, k_ui_sprite);
  for (std::size_t i = first + 2; i < first + 4; ++i) {
    ui_[i].color[0] = bottom.r;
    ui_[i].color[1] = bottom.g;
    ui_[i].color[2] = bottom.b;
    ui_[i].color[3] = bottom.a;
  }
}

void Renderer::add_sprite_rect(const UiItem& item, const CanvasMetrics& canvas) {
  const float scale = canvas.scale;
  const CanvasRect on_screen = screen_rect(canvas, item.rect, true);
  const float x0 = on_screen.x, y0 = on_screen.y;
  const float x1 = on_screen.x + on_screen.width, y1 = on_screen.y + on_screen.height;
  const int id = (item.sprite >= 0 && item.sprite < sprites_->count()) ? item.sprite : SpriteAtlas::k_white;
  const SpriteInfo& s = sprites_->sprite(id);
  if (!s.sliced()) {
    add_ui_quad(x0, y0, x1, y1, s.u0, s.v0, s.u1, s.v1, item.color, k_ui_sprite);
    return;
  }
  // Nine patches: the borders keep one sprite pixel per canvas unit; a rect too small for them
  // shrinks the borders in proportion.
  float l = s.slice_left * scale, r = s.slice_right * scale, t = s.slice_top * scale, b = s.slice_bottom * scale;
  const float w = x1 - x0, h = y1 - y0;
  if (l + r > w && l + r > 0.0f) {
    const float k = w / (l + r);
    l *= k;
    r *= k;
  }
  if (t + b > h && t + b > 0.0f) {
    const float k = h / (t + b);
    t *= k;
    b *= k;
  }
  const float xs[4] = {x0, x0 + l, x1 - r, x1};
  const float ys[4] = {y0, y0 + t, y1 - b, y1};
  const float du = (s.u1 - s.u0) / static_cast<float>(s.width);
  const float dv = (s.v1 - s.v0) / static_cast<float>(s.height);
  const float us[4] = {s.u0, s.u0 + s.slice_left * du, s.u1 - s.slice_right * du, s.u1};
  const float vs[4] = {s.v0, s.v0 + s.slice_top * dv, s.v1 - s.slice_bottom * dv, s.v1};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      if (xs[col + 1] <= xs[col] || ys[row + 1] <= ys[row]) continue;
      add_ui_quad(xs[col], ys[row], xs[col + 1], ys[row + 1], us[col], vs[row], us[col + 1], vs[row + 1], item.color,
                  k_ui_sprite);
    }
  }
}

void Renderer::add_ui_text(const DrawList& list, const UiItem& item, const CanvasMetrics& canvas) {
  const float scale = canvas.scale;
  const glm::vec2 o = canvas.origin;
  const std::string_view text = list.text_of(item.text_offset, item.text_length);
  const float wrap = item.wrap ? item.rect.width : 0.0f;
  const TextSize size = font_->measure(text, item.font_size, item.bold, wrap);
  float top = item.rect.y;
  if (item.v_align == VAlign::middle) top += (item.rect.height - size.height) * 0.5f;
  if (item.v_align == VAlign::bottom) top += item.rect.height - size.height;
  const float align = item.h_align == HAlign::left ? 0.0f : (item.h_align == HAlign::center ? 0.5f : 1.0f);
  auto emit = [&](float dx, float dy, const glm::vec4& color, float mode) {
    font_->layout(text, item.font_size, item.bold, wrap, item.rect.width, align, [&](const GlyphQuad& g) {
      add_ui_quad(o.x + (item.rect.x + g.x0 + dx) * scale, o.y + (top + g.y0 + dy) * scale,
                  o.x + (item.rect.x + g.x1 + dx) * scale, o.y + (top + g.y1 + dy) * scale, g.u0, g.v0, g.u1, g.v1,
                  color, mode);
    });
  };
  if (item.shadow_color.a > 0.0f) {
    const float offset = std::max(1.5f, item.font_size * 0.05f);
    emit(0.0f, offset, item.shadow_color, k_ui_text_shadow);
  }
  emit(0.0f, 0.0f, item.color, k_ui_text);
}

void Renderer::build_ui(const DrawList& list, int fb_width, int fb_height) {
  ui_.clear();
  const auto w = static_cast<float>(fb_width), h = static_cast<float>(fb_height);
  add_ui_quad_gradient(0.0f, 0.0f, w, h, clamp_color(list.lighting.sky_top), clamp_color(list.lighting.sky_bottom));
  background_quads_ = ui_.size() / 4;
  const CanvasMetrics canvas = canvas_metrics(list.canvas, fb_width, fb_height);
  for (const UiItem& item : list.ui) {
    if (item.color.a <= 0.0f) continue;
    if (item.kind == UiItem::Kind::rect) {
      add_sprite_rect(item, canvas);
    } else {
      add_ui_text(list, item, canvas);
    }
  }
}

void Renderer::draw_mesh_range(std::size_t begin, std::size_t end) {
  for (std::size_t g = begin; g < end; ++g) {
    const Group& group = groups_[g];
    const MeshGpu& m = meshes_[group.kind][group.detail];
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
    const std::size_t base = static_cast<std::size_t>(group.first) * sizeof(InstanceData);
    for (int c = 0; c < 4; ++c) {
      glVertexAttribPointer(static_cast<GLuint>(2 + c), 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                            offset_of(base + offsetof(InstanceData, world) + sizeof(float) * 4 * c));
    }
    glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                          offset_of(base + offsetof(InstanceData, color)));
    glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                          offset_of(base + offsetof(InstanceData, params)));
    glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                          offset_of(base + offsetof(InstanceData, color_top)));
    if (m.double_sided) {
      glDisable(GL_CULL_FACE);
    } else {
      glEnable(GL_CULL_FACE);
    }
    glDrawElementsInstanced(GL_TRIANGLES, m.index_count, GL_UNSIGNED_SHORT, nullptr, static_cast<GLsizei>(group.count));
    ++stats_.draw_calls;
    stats_.triangles += static_cast<std::int64_t>(m.index_count / 3) * group.count;
  }
}

void Renderer::draw_effects(std::size_t first_quad, std::size_t quad_count) {
  if (quad_count == 0) return;
  glBindVertexArray(effect_vao_);
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quad_count * 6), GL_UNSIGNED_INT,
                 offset_of(first_quad * 6 * sizeof(std::uint32_t)));
  ++stats_.draw_calls;
  stats_.triangles += static_cast<std::int64_t>(quad_count) * 2;
}

void Renderer::render(const DrawList& list, int fb_width, int fb_height) {
  stats_ = FrameStats{};
  if (!ready_ || fb_width <= 0 || fb_height <= 0) return;
  const float aspect = static_cast<float>(fb_width) / static_cast<float>(fb_height);
  const glm::mat4 view_proj = projection_matrix(list.camera, aspect) * view_matrix(list.camera);
  camera_right_ = list.camera.rotation * glm::vec3(1, 0, 0);
  camera_up_ = list.camera.rotation * glm::vec3(0, 1, 0);

  // The view's half height at unit distance (perspective) or in all (orthographic).
  const float half_view = list.camera.orthographic ? list.camera.ortho_half_height
                                                   : std::tan(glm::radians(list.camera.fov_y_degrees) * 0.5f);
  build_instances(list, half_view);
  build_effects(list);
  build_ui(list, fb_width, fb_height);
  GLint bound = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  const auto target = static_cast<GLuint>(bound);
  if (target_known_ != bound) {
    GLint depth_bits = 24, alpha_bits = 8;
    glGetIntegerv(GL_DEPTH_BITS, &depth_bits);
    glGetIntegerv(GL_ALPHA_BITS, &alpha_bits);
    target_known_ = bound;
    target_depth_bits_ = depth_bits;
    target_alpha_bits_ = alpha_bits;
  }
  // A framebuffer without a depth buffer (the page's canvas) has the world drawn elsewhere: in the
  // multisampled target, or in one of the renderer's own, then copied over.
  const bool depthless = target_depth_bits_ == 0;
  // The quad the world is stretched over the framebuffer with, last in the UI batch but drawn
  // before the UI (the world's image has its first row at the bottom).
  const std::size_t stretch_quads = scene_scale_ < 1.0f || depthless ? 1 : 0;
  if (stretch_quads) {
    add_ui_quad(0.0f, 0.0f, static_cast<float>(fb_width), static_cast<float>(fb_height), 0.0f, 1.0f, 1.0f, 0.0f,
                glm::vec4(1.0f), k_ui_sprite);
  }
  ensure_quad_indices(std::max(effects_.size(), ui_.size()) / 4);
  upload(instance_vbo_, instances_.data(), instances_.size() * sizeof(InstanceData), instance_capacity_);
  upload(effect_vbo_, effects_.data(), effects_.size() * sizeof(EffectVertex), effect_capacity_);
  upload(ui_vbo_, ui_.data(), ui_.size() * sizeof(UiVertex), ui_capacity_);
  if (sprites_->dirty()) {
    glBindTexture(GL_TEXTURE_2D, sprite_texture_);
    upload_sprite_levels(*sprites_);
  }

  // Offscreen targets take the framebuffer's colour format, which a resolve into it needs: an
  // opaque window or canvas (no alpha bits, as the browser's is) has RGB.
  const GLenum colour_format = target_alpha_bits_ > 0 ? GL_RGBA8 : GL_RGB8;
  // The world's size: the framebuffer's, or the share of it the scene scale asks for.
  int scene_w = fb_width, scene_h = fb_height;
  if (scene_scale_ < 1.0f) {
    scene_w = std::max(1, static_cast<int>(std::lround(static_cast<float>(fb_width) * scene_scale_)));
    scene_h = std::max(1, static_cast<int>(std::lround(static_cast<float>(fb_height) * scene_scale_)));
  }
  bool multisampled = samples_ > 1 && ensure_msaa(scene_w, scene_h, colour_format);
  const bool wanted =
      !scene_target_broken_ && (scene_w != fb_width || scene_h != fb_height || (depthless && !multisampled));
  // Multisampled, the world's own target only takes the resolve; otherwise the world is drawn into it.
  const bool reduced = wanted && ensure_scene_target(scene_w, scene_h, !multisampled, colour_format);
  if (!reduced && (scene_w != fb_width || scene_h != fb_height)) {
    // The driver cannot make the world's target: all at full size.
    scene_w = fb_width;
    scene_h = fb_height;
    multisampled = samples_ > 1 && ensure_msaa(scene_w, scene_h, colour_format);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, multisampled ? msaa_fbo_ : reduced ? scene_fbo_ : target);
  glViewport(0, 0, scene_w, scene_h);
  glDepthMask(GL_TRUE);
  glClearColor(list.lighting.sky_bottom.r, list.lighting.sky_bottom.g, list.lighting.sky_bottom.b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, sprite_texture_);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, font_texture_);

  // The backdrop: a gradient the fog fades the far track into.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glUseProgram(ui_program_);
  glUniform2f(ui_screen_, static_cast<float>(fb_width), static_cast<float>(fb_height));
  glUniform1i(ui_sprites_, 0);
  glUniform1i(ui_font_, 1);
  glBindVertexArray(ui_vao_);
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(background_quads_ * 6), GL_UNSIGNED_INT, nullptr);
  ++stats_.draw_calls;
  stats_.triangles += static_cast<std::int64_t>(background_quads_) * 2;

  const Lighting& light = list.lighting;
  const glm::vec3 to_light = -glm::normalize(light.light_direction);
  const float fog_scale = light.fog_end > light.fog_start ? 1.0f / (light.fog_end - light.fog_start) : 0.0f;

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glFrontFace(GL_CCW);
  glCullFace(GL_BACK);
  glUseProgram(mesh_program_);
  glUniformMatrix4fv(mesh_view_proj_, 1, GL_FALSE, &view_proj[0][0]);
  glUniform3fv(mesh_to_light_, 1, &to_light.x);
  glUniform3fv(mesh_light_color_, 1, &light.light_color.x);
  glUniform3fv(mesh_ambient_, 1, &light.ambient_color.x);
  glUniform3fv(mesh_fog_color_, 1, &light.fog_color.x);
  glUniform2f(mesh_fog_, light.fog_start, fog_scale);
  glUniform3fv(mesh_camera_pos_, 1, &list.camera.position.x);
  const std::size_t first_transparent = static_cast<std::size_t>(
      std::find_if(groups_.begin(), groups_.end(), [](const Group& g) { return g.transparent; }) - groups_.begin());
  draw_mesh_range(0, first_transparent);

  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glDepthMask(GL_FALSE);
  glUseProgram(effect_program_);
  glUniformMatrix4fv(effect_view_proj_, 1, GL_FALSE, &view_proj[0][0]);
  glUniform1i(effect_font_, 1);
  glUniform3fv(effect_fog_color_, 1, &light.fog_color.x);
  glUniform2f(effect_fog_, light.fog_start, fog_scale);
  glUniform3fv(effect_camera_pos_, 1, &list.camera.position.x);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-1.0f, -2.0f);
  draw_effects(0, shadow_quads_);
  glDisable(GL_POLYGON_OFFSET_FILL);

  if (first_transparent < groups_.size()) {
    glUseProgram(mesh_program_);
    draw_mesh_range(first_transparent, groups_.size());
    glDisable(GL_CULL_FACE);
    glUseProgram(effect_program_);
  }
  const std::size_t effect_quads = effects_.size() / 4;
  draw_effects(shadow_quads_, effect_quads - shadow_quads_ - overlay_quads_);

  glDisable(GL_DEPTH_TEST);
  if (overlay_quads_ > 0) draw_effects(effect_quads - overlay_quads_, overlay_quads_);
  if (reduced) {
    // The world, resolved at its own size (a multisampled image cannot be stretched in one blit),
    // is stretched with bilinear filtering over the whole framebuffer; the UI goes on top.
    if (multisampled) resolve_msaa(scene_fbo_, scene_w, scene_h);
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, fb_width, fb_height);
    glUseProgram(ui_program_);
    glBindVertexArray(ui_vao_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, scene_colour_);
    glDisable(GL_BLEND);  // the world's image replaces whatever the framebuffer held
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, offset_of((ui_.size() / 4 - 1) * 6 * sizeof(std::uint32_t)));
    glEnable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, sprite_texture_);
    ++stats_.draw_calls;
    stats_.triangles += 2;
  }
  glUseProgram(ui_program_);
  const std::size_t ui_quads = ui_.size() / 4 - background_quads_ - stretch_quads;
  if (ui_quads > 0) {
    glBindVertexArray(ui_vao_);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(ui_quads * 6), GL_UNSIGNED_INT,
                   offset_of(background_quads_ * 6 * sizeof(std::uint32_t)));
    ++stats_.draw_calls;
    stats_.triangles += static_cast<std::int64_t>(ui_quads) * 2;
  }
  glBindVertexArray(0);
  glDepthMask(GL_TRUE);
  if (multisampled && !reduced) {
    resolve_msaa(target, fb_width, fb_height);
    glBindFramebuffer(GL_FRAMEBUFFER, target);
  }
  stats_.mesh_instances = static_cast<int>(list.meshes.size());
  stats_.ui_quads = static_cast<int>(ui_quads);
}

}  // namespace platform::render
