// The notice about the player's saved progress.
#include "platform/ui/save_notice.h"

#include "platform/core/object.h"
#include "platform/core/reflect.h"
#include "platform/core/services.h"
#include "platform/core/world.h"

namespace platform::ui {

// Polls the preference service each frame and shows what it returns: a sentence fills the label,
// opens the panel and sets a deadline in shown_until_, and a later frame closes the panel. A
// negative deadline means that no notice is up.
void SaveNotice::on_start() {
  if (auto* p = panel.get()) p->set_active(false);
}

void SaveNotice::on_update() {
  const double now = time().unscaled_time;
  if (std::string sentence = world().prefs().take_notice(); !sentence.empty()) {
    if (auto* text = label.get()) text->text = std::move(sentence);
    if (auto* p = panel.get()) p->set_active(true);
    // A sentence that comes while another is up replaces it and gets the full time: taken at 10 s
    // with seconds = 8, it stays until the first frame at or after 18 s.
    shown_until_ = now + seconds;
    return;
  }
  if (shown_until_ >= 0.0 && now >= shown_until_) {
    shown_until_ = -1.0;
    if (auto* p = panel.get()) p->set_active(false);
  }
}

}  // namespace platform::ui

TAPDRIFT_CLASS(platform::ui::SaveNotice, "SaveNotice", platform::core::Behaviour) {
  using platform::ui::SaveNotice;
  c.field("panel", &SaveNotice::panel);
  c.field("label", &SaveNotice::label);
  c.field("seconds", &SaveNotice::seconds);
}
