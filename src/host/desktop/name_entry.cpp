// The name card: typing, checking, and its drawing.
#include "host/desktop/name_entry.h"

#include <algorithm>

#include "platform/render/sprite_atlas.h"

namespace platform::app::desktop {
namespace {

// Edits one line of text and hands it to a callback once a check accepts it. open() stores the
// text, the check and the callback. Typing and Backspace change the text and refresh the
// complaint, while Return and OK both end in take(), which checks again before answering. draw()
// also lays out the two button rectangles that click() tests, so clicks are judged against the
// card as last drawn.
constexpr int k_key_enter = 257, k_key_backspace = 259, k_key_kp_enter = 335;
// As long as a name may be and a little more, so that the reason shows before the field overflows.
constexpr std::size_t k_max_typed = 32;

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  // A string of only spaces is already empty here, so the search finds nothing and min() turns
  // npos into a count of 0.
  s.erase(0, std::min(s.find_first_not_of(' '), s.size()));
  return s;
}

}  // namespace

void NameEntry::open(std::string current, Check check, std::function<void(std::string)> answer) {
  open_ = true;
  text_ = std::move(current);
  // The starting text is not checked yet, so no complaint shows before the first key.
  problem_.clear();
  check_ = std::move(check);
  answer_ = std::move(answer);
}

void NameEntry::cancel() {
  open_ = false;
  answer_ = nullptr;
}

void NameEntry::type(char32_t c) {
  if (!open_) return;
  // Names are plain ASCII: anything else is refused as it is typed, with the reason.
  if (c < 0x20 || c > 0x7e) {
    problem_ = "Only letters A to Z, digits, spaces, - _ and . go in a name.";
    return;
  }
  if (text_.size() >= k_max_typed) {
    problem_ = "A name has at most 24 characters.";
    return;
  }
  text_ += static_cast<char>(c);
  // The check sees the trimmed text, so the space typed after "Ann" on the way to "Ann Lee" is not
  // judged as part of the name.
  problem_ = check_ ? check_(trimmed(text_)) : std::string();
}

void NameEntry::key(int glfw_key) {
  if (!open_) return;
  if (glfw_key == k_key_backspace) {
    if (!text_.empty()) text_.pop_back();
    // An emptied field shows no complaint while editing; take() still puts the empty name to the
    // check.
    problem_ = text_.empty() || !check_ ? std::string() : check_(trimmed(text_));
  } else if (glfw_key == k_key_enter || glfw_key == k_key_kp_enter) {
    take();
  }
}

void NameEntry::click(float x, float y) {
  if (!open_) return;
  if (ok_.contains(x, y)) {
    take();
  } else if (cancel_.contains(x, y)) {
    cancel();
  }
}

void NameEntry::take() {
  const std::string name = trimmed(text_);
  problem_ = check_ ? check_(name) : std::string();
  if (!problem_.empty()) return;
  // The callback is moved out and the card closed before the call, so an answer that calls open()
  // again keeps its new state.
  auto answer = std::move(answer_);
  open_ = false;
  answer_ = nullptr;
  if (answer) answer(name);
}

void NameEntry::draw(render::DrawList& list, const render::SpriteAtlas& sprites, const render::CanvasMetrics& canvas) {
  if (!open_) return;
  const float w = canvas.width, h = canvas.height;
  const glm::vec4 white{1, 1, 1, 1}, ink{0.1f, 0.11f, 0.2f, 1}, accent{0.36f, 0.42f, 0.96f, 1};
  list.add_ui_rect({0, 0, w, h}, {0.08f, 0.09f, 0.16f, 0.82f});
  const float card_w = std::min(w - 60.0f, 640.0f), card_h = 560.0f;
  // In the upper half, clear of where a keyboard on screen would come up.
  const render::CanvasRect card{(w - card_w) * 0.5f, std::max(40.0f, h * 0.2f), card_w, card_h};
  list.add_ui_rect(card, white, sprites.find("panel"));
  const float inner = card.width - 60.0f;
  list.add_ui_text("YOUR NAME ON THE BOARD", {card.x + 30, card.y + 30, inner, 60}, 40, ink).bold = true;
  const render::CanvasRect field{card.x + 30, card.y + 110, inner, 90};
  list.add_ui_rect(field, {0.9f, 0.91f, 0.96f, 1}, sprites.find("button"));
  list.add_ui_text(text_ + "_", {field.x + 20, field.y, field.width - 40, field.height}, 44, ink, render::HAlign::left);
  list.add_ui_text("1 to 24 letters A to Z, digits, spaces, - _ or .", {card.x + 30, card.y + 215, inner, 44}, 26,
                   {0.35f, 0.37f, 0.45f, 1})
      .wrap = true;
  if (!problem_.empty())
    list.add_ui_text(problem_, {card.x + 30, card.y + 265, inner, 80}, 30, {0.85f, 0.12f, 0.12f, 1}).wrap = true;
  // Two buttons and a 30 unit gap fill the inner width: a 640 wide card has 580 inside, so each
  // button is 275.
  const float button_w = (inner - 30.0f) * 0.5f;
  cancel_ = {card.x + 30, card.y + card.height - 150, button_w, 110};
  ok_ = {cancel_.x + button_w + 30, cancel_.y, button_w, 110};
  list.add_ui_rect(cancel_, {0.55f, 0.57f, 0.66f, 1}, sprites.find("button_shaded"));
  list.add_ui_text("CANCEL", cancel_, 44, white).bold = true;
  list.add_ui_rect(ok_, accent, sprites.find("button_shaded"));
  list.add_ui_text("OK", ok_, 48, white).bold = true;
}

}  // namespace platform::app::desktop
