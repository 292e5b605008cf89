// The OpenGL ES 3.0 / WebGL 2 renderer: draws one DrawList per frame into the current framebuffer.
// Meshes of the same kind go out as one instanced draw (small or distant curved ones with fewer
// triangles), blob shadows, particles, trails and 3D text as one effect batch, and the whole canvas
// as one UI batch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/render/draw_list.h"
#include "platform/render/program_cache.h"

namespace platform::render {

class Font;
class SpriteAtlas;

class Renderer {
 public:
  Renderer() = default;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;
  ~Renderer();

  // Called once a GL ES 3 context is current. font and sprites must outlive the renderer; sprites
  // added to the atlas later are uploaded by the next render(). Returns false and fills error if a
  // shader does not compile or the font is not loaded.
  bool init(const Font& font, const SpriteAtlas& sprites, std::string* error = nullptr);

  // A file of the player's data folder where init() keeps the linked programs for the next launch
  // (ProgramCache); "" (the default) compiles them at every init. Set before init().
  void set_program_cache(std::string path) { program_cache_path_ = std::move(path); }
  // How many programs the last init() took from that file.
  int programs_reused() const { return programs_.reused(); }

  // Draws the list into the framebuffer of the given pixel size (the default framebuffer, bound).
  // Allocates nothing once its buffers have grown to the largest frame seen.
  void render(const DrawList& list, int fb_width, int fb_height);

  // Draws through an offscreen target of this many samples per pixel, resolved into the bound
  // framebuffer at the end of render() (0 or 1: straight into it). Window systems differ in
  // whether they honour a multisampled window, so the renderer does its own. Limited to what the
  // driver offers; a driver that cannot resolve into the bound framebuffer turns it off.
  void set_multisample(int samples) { samples_ = samples; }
  int multisample() const { return samples_; }

  // Where the context has multisampled textures (a desktop GL ES 3.1 or later, never WebGL 2), the
  // multisampled frame is resolved by a shader of the renderer's own instead of the driver's blit.
  // Both average the samples; but a driver compiles the shader behind its blit anew in every
  // process, where ours is kept between launches by the driver's shader cache (Mesa's software
  // rasteriser spends about 80 ms on its blit shader in a launch's first frame). On by default;
  // off, every context resolves by blit.
  void set_shader_resolve(bool on);
  // Whether the multisampled target of the last frame was resolved by the renderer's shader.
  bool resolved_by_shader() const { return msaa_texture_; }

  // Draws the world (backdrop, meshes, effects, world text) at this share of the framebuffer's
  // width and height, with the multisampling above, and stretches it smoothly over the
  // framebuffer before the UI is drawn on top at full size: a phone pays for the world's pixels at
  // a lower resolution while its text and controls stay crisp. 1, the default, draws everything
  // straight at full size; kept within (0, 1]. A driver that cannot make the smaller target draws
  // at full size. A framebuffer without a depth buffer gets the world through a target of the
  // renderer's own at any scale (or the multisampled one).
  void set_scene_scale(float scale) { scene_scale_ = scale > 0.0f && scale < 1.0f ? scale : 1.0f; }
  float scene_scale() const { return scene_scale_; }

  // Counters of the last render().
  const FrameStats& stats() const { return stats_; }

  // Frees the GL objects; called before the context goes away (the destructor does it otherwise).
  void shutdown();

  struct EffectVertex {
    float position[3];
    float uv[2];
    float color[4];
    float mode;
  };
  struct UiVertex {
    float position[2];
    float uv[2];
    float color[4];
    float mode;
  };
  struct InstanceData {
    float world[16];
    float color[4];      // at the mesh's local bottom (y -0.5)
    float color_top[4];  // at its local top (y +0.5)
    float params[4];     // unlit, no fog, unused, unused
  };

 private:
  struct MeshGpu {
    unsigned vao = 0, vbo = 0, ibo = 0;
    int index_count = 0;
    bool double_sided = false;
  };
  struct Program {
    unsigned id = 0;
  };

  void build_instances(const DrawList& list, float detail_scale);
  void build_effects(const DrawList& list);
  void add_world_text(const DrawList& list, const WorldText& text);
  void build_ui(const DrawList& list, int fb_width, int fb_height);
  void add_ui_quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                   const glm::vec4& color, float mode);
  void add_ui_quad_gradient(float x0, float y0, float x1, float y1, const glm::vec4& top, const glm::vec4& bottom);
  void add_ui_text(const DrawList& list, const UiItem& item, const CanvasMetrics& canvas);
  void add_sprite_rect(const UiItem& item, const CanvasMetrics& canvas);
  void add_effect_quad(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d,
                       const glm::vec4& color, float mode, float u0 = 0.0f, float v0 = 0.0f, float u1 = 1.0f,
                       float v1 = 1.0f);
  void draw_mesh_range(std::size_t begin, std::size_t end);
  void draw_effects(std::size_t first_quad, std::size_t quad_count);
  void upload(unsigned buffer, const void* data, std::size_t bytes, std::size_t& capacity);
  void ensure_quad_indices(std::size_t quads);
  // Makes the multisampled target this size; false when it cannot be made.
  bool ensure_msaa(int width, int height, unsigned colour_format);
  void free_msaa();
  // Makes the program of the shader resolve once per context; false where it cannot be made.
  bool ensure_resolve_program();
  // Resolves the multisampled target into the framebuffer `into` of the same size.
  void resolve_msaa(unsigned into, int width, int height);
  // Makes the single-sampled target the world is drawn (or resolved) into below full size, with a
  // depth buffer when the world is drawn straight into it; false when it cannot be made.
  bool ensure_scene_target(int width, int height, bool depth, unsigned colour_format);
  void free_scene_target();

  const Font* font_ = nullptr;
  const SpriteAtlas* sprites_ = nullptr;
  std::string program_cache_path_;
  ProgramCache programs_;
  bool ready_ = false;

  MeshGpu meshes_[k_mesh_kind_count][2];  // by kind, then detail (high, low)
  unsigned mesh_program_ = 0, effect_program_ = 0, ui_program_ = 0;
  unsigned instance_vbo_ = 0, effect_vao_ = 0, effect_vbo_ = 0, ui_vao_ = 0, ui_vbo_ = 0, quad_ibo_ = 0;
  unsigned font_texture_ = 0, sprite_texture_ = 0;
  std::size_t instance_capacity_ = 0, effect_capacity_ = 0, ui_capacity_ = 0, quad_index_capacity_ = 0;

  // Uniform locations.
  int mesh_view_proj_ = -1, mesh_to_light_ = -1, mesh_light_color_ = -1, mesh_ambient_ = -1, mesh_fog_color_ = -1,
      mesh_fog_ = -1, mesh_camera_pos_ = -1;
  int effect_view_proj_ = -1, effect_font_ = -1, effect_fog_color_ = -1, effect_fog_ = -1, effect_camera_pos_ = -1;
  int ui_screen_ = -1, ui_sprites_ = -1, ui_font_ = -1;

  // Per-frame staging, reused from frame to frame.
  std::vector<InstanceData> instances_;
  struct Group {
    std::uint8_t kind;
    std::uint8_t detail;
    bool transparent;
    std::uint32_t first, count;
  };
  std::vector<Group> groups_;
  std::vector<EffectVertex> effects_;
  std::vector<UiVertex> ui_;
  std::vector<std::uint32_t> quad_indices_;
  std::size_t shadow_quads_ = 0;
  std::size_t overlay_quads_ = 0;  // the last effect quads: texts drawn over the world
  std::size_t background_quads_ = 0;
  glm::vec3 camera_right_{1, 0, 0}, camera_up_{0, 1, 0};
  FrameStats stats_;
  int samples_ = 4;
  unsigned msaa_fbo_ = 0, msaa_colour_ = 0, msaa_depth_ = 0;
  int msaa_width_ = 0, msaa_height_ = 0, msaa_samples_ = 0;
  bool msaa_texture_ = false;     // the colour is a multisampled texture, resolved by resolve_program_
  int msaa_resolve_samples_ = 0;  // what the texture has, which the resolve averages
  bool shader_resolve_wanted_ = true;
  bool resolve_tried_ = false;  // the resolve program was made (or found impossible) on this context
  unsigned resolve_program_ = 0, resolve_vao_ = 0;
  int resolve_samples_ = -1;  // the resolve program's u_samples
  bool msaa_verify_ = false;  // the next resolve is the first into a new target: check it worked
  float scene_scale_ = 1.0f;
  unsigned scene_fbo_ = 0, scene_colour_ = 0, scene_depth_ = 0;
  int scene_width_ = 0, scene_height_ = 0;
  bool scene_target_broken_ = false;  // the driver could not make it: the world is drawn straight
  // The depth and alpha bits of the framebuffer last drawn into (-1: not asked yet). Asking them is
  // a round trip to the driver that waits for every frame still being drawn (a WebGL context asks
  // its GPU process): they are asked again only for another framebuffer.
  int target_known_ = -1, target_depth_bits_ = 0, target_alpha_bits_ = 0;
};

}  // namespace platform::render
