// The per-frame draw list: everything the renderer draws in one frame, as plain values with no GL
// types, so that the scene side (or a test) fills it and the GL renderer only reads it.
//
// World coordinates are left-handed: x to the right, y up, z forward (positive ahead). A camera with
// an identity rotation looks along +z with +y up. Canvas (UI) coordinates are in reference units with
// the origin at the top-left corner of the screen's safe area (the screen less a phone's notch,
// rounded corners and home indicator; the whole screen elsewhere), x to the right and y down.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace platform::render {

// The procedural meshes. Each fits the unit box [-0.5, 0.5]^3 so that an object's scale is its size:
// box: a unit cube; sphere: diameter 1; cylinder: diameter 1 and height 1 along y; cone: base of
// diameter 1 at y = -0.5, apex at y = +0.5; torus: a ring in the xz plane, outer diameter 1, tube
// diameter 0.25; capsule: diameter 0.5, height 1 along y; disc: diameter 1 in the xz plane facing +y
// (drawn from both sides); quad: 1 x 1 in the xy plane facing -z (drawn from both sides).
enum class MeshKind : std::uint8_t { box, sphere, cylinder, cone, torus, capsule, disc, quad };
inline constexpr int k_mesh_kind_count = 8;

// How the renderer treats one mesh instance.
enum MeshFlags : std::uint8_t {
  k_mesh_lit = 0,
  k_mesh_unlit = 1 << 0,        // colour as is, no light (glowing things, backdrops); fog still applies
  k_mesh_transparent = 1 << 1,  // blended with alpha after all opaque meshes, no depth write
  k_mesh_no_fog = 1 << 2,       // never faded into the fog (a backdrop beyond the fog's end)
};

struct Camera {
  glm::vec3 position{0.0f, 5.0f, -10.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  // identity looks along +z
  float fov_y_degrees = 60.0f;                 // vertical field of view (perspective)
  float near_plane = 0.3f;
  float far_plane = 1000.0f;
  bool orthographic = false;
  float ortho_half_height = 5.0f;  // half the visible height in world units (orthographic)
};

// One directional light, ambient light, linear fog by distance from the camera, and the backdrop: the
// screen is cleared to a vertical gradient from sky_top (top edge) to sky_bottom (bottom edge).
struct Lighting {
  glm::vec3 light_direction{0.3f, -1.0f, 0.45f};  // direction the light travels (need not be unit)
  glm::vec3 light_color{0.68f, 0.66f, 0.62f};
  glm::vec3 ambient_color{0.40f, 0.43f, 0.50f};
  glm::vec3 fog_color{0.93f, 0.95f, 1.0f};
  float fog_start = 30.0f;
  float fog_end = 120.0f;  // fog_end <= fog_start turns fog off
  glm::vec4 sky_top{0.78f, 0.88f, 1.0f, 1.0f};
  glm::vec4 sky_bottom{0.98f, 0.92f, 0.96f, 1.0f};
};

// A mesh drawn with a colour material: the surface colour is color * tint ("_Color" and "_TintColor"),
// times a vertical blend from gradient_bottom at the mesh's local y -0.5 to gradient_top at +0.5
// (white to white, no change, unless a material asks for a gradient).
struct MeshInstance {
  MeshKind kind = MeshKind::box;
  std::uint8_t flags = k_mesh_lit;
  glm::mat4 world{1.0f};
  glm::vec4 color{1.0f};
  glm::vec4 tint{1.0f};
  glm::vec4 gradient_bottom{1.0f};
  glm::vec4 gradient_top{1.0f};
};

// A soft dark blob on the ground under an object (a projector's shadow), darkest at its centre
// with the given opacity. Without axes it is a horizontal disc of diameter size centred at position
// (y is the ground height); with axes it spans position +- axis_u +- axis_v (half extents along two
// directions on the surface), an ellipse, or a rounded rectangle when box is set. With axes, span
// keeps only the part position + a * axis_u + b * axis_v with a in [span.x, span.z] and b in
// [span.y, span.w] (the surface it lands on), cut off there rather than squeezed.
struct BlobShadow {
  glm::vec3 position{0.0f};
  float size = 1.0f;
  float opacity = 0.5f;
  glm::vec3 axis_u{0.0f};
  glm::vec3 axis_v{0.0f};
  bool box = false;
  glm::vec4 span{-1.0f, -1.0f, 1.0f, 1.0f};
};

// A camera-facing soft round particle of the given diameter (world units).
struct Particle {
  glm::vec3 position{0.0f};
  float size = 0.2f;
  glm::vec4 color{1.0f};
};

// A trail: a camera-facing ribbon through points [first_point, first_point + point_count) of
// DrawList::trail_points, newest point first. Width and colour go linearly from width and color at
// the newest point to end_width and end_color at the oldest.
struct Trail {
  std::uint32_t first_point = 0;
  std::uint32_t point_count = 0;
  float width = 0.3f;
  glm::vec4 color{1.0f};
  float end_width = 0.0f;
  glm::vec4 end_color{1.0f, 1.0f, 1.0f, 0.0f};
};

// Text placed in the world: the string lies in the local xy plane of world, read from the -z side
// (the side a camera looking along +z sees); size is the height of a line. pivot is the point of
// the text block that sits at the local origin, as fractions of its size from the top-left
// corner ((0.5, 0.5) centres the block); lines of a block line up by align_x (0 left, 0.5 centre,
// 1 right).
struct WorldText {
  std::uint32_t text_offset = 0;  // into DrawList::text_arena
  std::uint32_t text_length = 0;
  glm::mat4 world{1.0f};
  glm::vec4 color{1.0f};
  float size = 1.0f;
  bool bold = true;
  glm::vec2 pivot{0.5f, 0.5f};
  float align_x = 0.5f;
  glm::vec4 shadow_color{0.0f};  // alpha > 0 draws a soft drop shadow behind the text
  bool overlay = false;          // drawn after the world without depth testing
};

// Canvas-space rectangle in reference units: top-left corner and size.
struct CanvasRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  bool contains(float px, float py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

inline constexpr std::int32_t k_no_sprite = -1;

enum class HAlign : std::uint8_t { left, center, right };
enum class VAlign : std::uint8_t { top, middle, bottom };

// One UI element, drawn in list order (later ones on top). A rect is filled with colour, or with a
// sprite tinted by colour (a sprite with slice borders is stretched as nine patches); colour alpha
// already includes the opacity of every enclosing canvas group.
struct UiItem {
  enum class Kind : std::uint8_t { rect, text };
  Kind kind = Kind::rect;
  CanvasRect rect;
  glm::vec4 color{1.0f};
  std::int32_t sprite = k_no_sprite;  // rect: a SpriteAtlas id, or k_no_sprite for a plain fill
  // text: the run is laid out in rect (wrapped at its width when wrap is set) with this alignment
  std::uint32_t text_offset = 0;
  std::uint32_t text_length = 0;
  float font_size = 32.0f;  // line height in reference units
  HAlign h_align = HAlign::center;
  VAlign v_align = VAlign::middle;
  bool bold = false;
  bool wrap = false;
  glm::vec4 shadow_color{0.0f};  // alpha > 0 draws a soft drop shadow under the text
};

// Framebuffer pixels in from each edge of the screen.
struct SafeInsets {
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
  bool operator==(const SafeInsets&) const = default;
};

// The portrait reference resolution of the canvas and how it follows the screen: match 0 keeps the
// reference width, 1 the reference height, values between blend the two (in log space).
struct CanvasSettings {
  float reference_width = 720.0f;
  float reference_height = 1280.0f;
  float match = 0.5f;
  // The screen's safe area: how far in from each edge of the framebuffer, in pixels, every control
  // and readout must stay. The canvas is laid out on the safe area alone (its scale follows that
  // area's size), while the world and the backdrops still fill the screen.
  SafeInsets safe{};
};

// A whole frame. Filled each frame after clear(); clear() keeps the capacity, so a frame of the same
// size as the last allocates nothing.
class DrawList {
 public:
  Camera camera;
  Lighting lighting;
  CanvasSettings canvas;
  std::vector<MeshInstance> meshes;
  std::vector<BlobShadow> shadows;
  std::vector<Particle> particles;
  std::vector<glm::vec3> trail_points;
  std::vector<Trail> trails;
  std::vector<WorldText> world_texts;
  std::vector<UiItem> ui;
  std::string text_arena;  // the characters of every text, UTF-8

  // Empties every list, keeping camera, lighting and canvas settings and all capacity.
  void clear();

  // Appends helpers; each returns the element for further changes (valid until the next append).
  MeshInstance& add_mesh(MeshKind kind, const glm::mat4& world, const glm::vec4& color,
                         std::uint8_t flags = k_mesh_lit);
  // A trail that narrows to nothing and fades out toward its oldest point (change end_width and
  // end_color of the result for other ends).
  Trail& add_trail(const glm::vec3* points, std::uint32_t count, float width, const glm::vec4& color);
  WorldText& add_world_text(std::string_view text, const glm::mat4& world, const glm::vec4& color, float size);
  UiItem& add_ui_rect(const CanvasRect& rect, const glm::vec4& color, std::int32_t sprite = k_no_sprite);
  UiItem& add_ui_text(std::string_view text, const CanvasRect& rect, float font_size, const glm::vec4& color,
                      HAlign h_align = HAlign::center, VAlign v_align = VAlign::middle);

  std::string_view text_of(std::uint32_t offset, std::uint32_t length) const {
    return std::string_view(text_arena).substr(offset, length);
  }

 private:
  std::uint32_t store_text(std::string_view text);
};

// Counters of the last rendered frame.
struct FrameStats {
  int draw_calls = 0;
  std::int64_t triangles = 0;
  int mesh_instances = 0;
  int ui_quads = 0;
};

// Where the canvas lies on a framebuffer: one canvas unit is scale pixels; the canvas spans
// width x height units (the reference size stretched along the axis the match lets grow) over the
// safe area, whose top-left corner is `origin` (framebuffer pixels). `screen` is the whole
// framebuffer in canvas units (from -origin / scale).
struct CanvasMetrics {
  float scale = 1.0f;
  float width = 720.0f;
  float height = 1280.0f;
  glm::vec2 origin{0.0f};
  glm::vec2 safe_size{720.0f, 1280.0f};  // the safe area in pixels: the user interface's screen
  CanvasRect screen{0.0f, 0.0f, 720.0f, 1280.0f};
};

// The safe area of a framebuffer of fb_width x fb_height pixels, in pixels: the whole framebuffer
// when the insets leave less than a pixel. A host hands the user interface (ui::tap, the
// canvases' layout) a touch at `pixel` as the point pixel - (x, y) of a screen width x height.
CanvasRect safe_area(const SafeInsets& insets, int fb_width, int fb_height);

// The canvas placement for a framebuffer of fb_width x fb_height pixels (both > 0), over its
// safe area.
CanvasMetrics canvas_metrics(const CanvasSettings& settings, int fb_width, int fb_height);

// Where a UI item of the list lies on the framebuffer, in pixels. A fill or sprite (`backdrop`
// true: a rect item) that spans the canvas from side to side reaches on to the screen's sides,
// and to its top or bottom where it meets the canvas's; the same across for one spanning the
// canvas from top to bottom: the dimming behind a panel, a strip along an edge, a tap-anywhere
// area cover the notch and the home indicator too, while whatever they hold stays in the safe area.
CanvasRect screen_rect(const CanvasMetrics& canvas, const CanvasRect& rect, bool backdrop);

// Composes a world matrix from position, rotation and scale (the usual T * R * S).
glm::mat4 compose_world(const glm::vec3& position, const glm::quat& rotation, const glm::vec3& scale);

// The camera's view and projection for a viewport of the given aspect (width / height).
glm::mat4 view_matrix(const Camera& camera);
glm::mat4 projection_matrix(const Camera& camera, float aspect);

}  // namespace platform::render
