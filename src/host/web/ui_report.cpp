// The report walks the canvases as the scene renderer draws them.
#include "host/web/ui_report.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "platform/core/world.h"
#include "platform/render/font.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/image.h"
#include "platform/ui/rect.h"
#include "platform/ui/text.h"

namespace platform::app::web {
namespace {

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  out += '"';
}

// The active button the element belongs to (on it or above it), or null.
const core::Object* button_of(const core::Object& o) {
  for (const core::Object* p = &o; p; p = p->parent())
    for (const auto& c : p->components())
      if (const auto* b = dynamic_cast<const ui::Button*>(c.get()); b && b->is_active_and_enabled()) return p;
  return nullptr;
}

void append_element(std::string& out, std::string_view name, const char* kind, std::string_view text,
                    const core::Object* button, std::string_view host_button, const ui::CanvasRect& r,
                    double css_per_pixel) {
  if (out.size() > 1) out += ',';
  out += "{\"name\":";
  append_json_string(out, name);
  out += ",\"kind\":\"";
  out += kind;
  out += "\",\"text\":";
  append_json_string(out, text);
  out += ",\"button\":";
  if (button) {
    append_json_string(out, button->name());
  } else if (!host_button.empty()) {
    append_json_string(out, host_button);
  } else {
    out += "null";
  }
  char numbers[128];
  std::snprintf(numbers, sizeof numbers, ",\"x\":%.1f,\"y\":%.1f,\"w\":%.1f,\"h\":%.1f}", r.x * css_per_pixel,
                r.y * css_per_pixel, r.width * css_per_pixel, r.height * css_per_pixel);
  out += numbers;
}

// Horizontal and vertical place of a text inside its box (0 start, 0.5 middle, 1 end).
void text_fractions(ui::TextAnchor a, float& fx, float& fy) {
  const int i = static_cast<int>(a);
  fx = static_cast<float>(i % 3) * 0.5f;
  fy = static_cast<float>(i / 3) * 0.5f;
}

// The block a text's lines fill inside its box, in screen pixels (scale: pixels per canvas unit).
ui::CanvasRect text_block(const render::Font& font, const ui::Text& text, const ui::CanvasRect& box, float scale) {
  // As the renderer sets it: bold, an em of font_size, a word wider than the box shrinks it all.
  float size = static_cast<float>(text.font_size) * scale * font.line_height_per_em(true);
  const std::string_view all = text.text;
  float widest = 0.0f;
  for (std::size_t begin = 0; begin < all.size();) {
    const std::size_t end = std::min(all.find_first_of(" \n", begin), all.size());
    if (end > begin) widest = std::max(widest, font.measure(all.substr(begin, end - begin), size, true).width);
    begin = end + 1;
  }
  if (box.width > 0.0f && widest > box.width) size *= box.width / widest * 0.98f;
  const render::TextSize s = font.measure(all, size, true, box.width);
  float fx = 0.0f, fy = 0.0f;
  text_fractions(text.alignment, fx, fy);
  return {box.x + (box.width - s.width) * fx, box.y + (box.height - s.height) * fy, s.width, s.height};
}

}  // namespace

std::string ui_report(core::World& world, const render::Font& font, const render::CanvasMetrics& placement,
                      double css_per_pixel, const std::vector<HostElement>& host_elements) {
  const glm::vec2 screen = placement.safe_size;
  const glm::vec2 origin = placement.origin;
  // From pixels of the safe area to pixels of the screen, as the renderer places them.
  auto on_screen = [&](const ui::CanvasRect& r, bool backdrop) {
    const float k = placement.scale;
    const render::CanvasRect drawn =
        render::screen_rect(placement, {r.x / k, r.y / k, r.width / k, r.height / k}, backdrop);
    return ui::CanvasRect{drawn.x, drawn.y, drawn.width, drawn.height};
  };
  std::string out = "[";
  world.for_each_object([&](core::Object& o) {
    if (!o.active_in_hierarchy()) return true;
    const ui::Canvas* canvas = ui::canvas_of(o);
    if (!canvas || !canvas->enabled()) return true;
    const float alpha = ui::effective_alpha(o);
    if (alpha <= 0.0f) return true;
    const float scale = canvas->scale_factor(screen);
    const ui::CanvasRect r = ui::canvas_rect(o, canvas->size_for_screen(screen));
    const ui::CanvasRect box{r.x * scale, r.y * scale, r.width * scale, r.height * scale};
    for (const auto& owned : o.components()) {
      if (!owned->enabled()) continue;
      const auto* image = dynamic_cast<const ui::Image*>(owned.get());
      const auto* text = dynamic_cast<const ui::Text*>(owned.get());
      if (image ? image->color.a <= 0.0f : !text || text->text.empty() || text->color.a <= 0.0f) continue;
      // A text scales with its element, as the renderer draws it.
      ui::CanvasRect shown = text ? text_block(font, *text, box, scale * ui::canvas_scale(o)) : on_screen(box, true);
      if (text) shown = {shown.x + origin.x, shown.y + origin.y, shown.width, shown.height};
      append_element(out, o.name(), text ? "text" : "image", text ? std::string_view(text->text) : std::string_view(),
                     button_of(o), {}, shown, css_per_pixel);
    }
    return true;
  });
  for (const HostElement& e : host_elements) {
    const render::CanvasRect r = render::screen_rect(placement, e.rect, false);
    append_element(out, e.name, "host", e.text, nullptr, e.button ? std::string_view(e.name) : std::string_view(),
                   {r.x, r.y, r.width, r.height}, css_per_pixel);
  }
  out += ']';
  return out;
}

}  // namespace platform::app::web
