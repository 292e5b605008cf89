// The window's name card: what typing, Backspace, Return and the buttons make of a name, checked
// by the leaderboard's own rules (the server's); the window's keyboard reaches it in
// window_keys_test.cpp.
#include "host/desktop/name_entry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#if TAPDRIFT_HAS_LEADERBOARD
#include "leaderboard/leaderboard_client.h"
#include "platform/render/sprite_atlas.h"

namespace {

using platform::app::desktop::NameEntry;
constexpr int k_enter = 257, k_backspace = 259;

// One row of the table below. An empty `taken` means the callback must not have run, and the card
// must then still be open.
struct Typing {
  const char* what;
  std::u32string typed;  // '\b' is Backspace, '\n' Return
  std::string shown;     // what the card holds then
  std::string problem;   // what it says is wrong ("" for nothing)
  std::optional<std::string> taken;
};

TEST(NameEntry, TypedNamesAreTakenOnlyWhenTheServerWouldTakeThem) {
  // `shown` and `taken` differ where spaces are trimmed: "  Bo " stays on the card as typed, while
  // the callback gets "Bo". The row with U+00EB has no Return, so its message has to come from
  // typing alone and the letter never joins the text; "Ann!" keeps its sign on the card. The 26
  // letters all stay too, though the limit is 24.
  const Typing cases[] = {
      {"a name", U"Ann B.\n", "Ann B.", "", "Ann B."},
      {"spaces at either end are dropped", U"  Bo \n", "  Bo ", "", "Bo"},
      {"Backspace mends a mistake", U"Ann  \bB\n", "Ann B", "", "Ann B"},
      {"two spaces", U"a  b\n", "a  b", "No two spaces in a row.", std::nullopt},
      {"a sign", U"Ann!\n", "Ann!", "Only letters A to Z, digits, spaces, - _ and . go in a name.", std::nullopt},
      {"a letter beyond A to Z is refused as typed", U"Zo\u00eb", "Zo",
       "Only letters A to Z, digits, spaces, - _ and . go in a name.", std::nullopt},
      {"too long", U"abcdefghijklmnopqrstuvwxyz\n", "abcdefghijklmnopqrstuvwxyz", "A name has at most 24 characters.",
       std::nullopt},
      {"nothing", U"\n", "", "Type a name first.", std::nullopt},
  };
  for (const Typing& c : cases) {
    SCOPED_TRACE(c.what);
    // A new card for each row, so no text or message carries over from the row before.
    NameEntry entry;
    std::optional<std::string> taken;
    entry.open(
        "", [](std::string_view n) { return leaderboard::name_problem(n); },
        [&](std::string name) { taken = std::move(name); });
    // Control characters become key presses and the rest typed characters. Going by char32_t hands
    // over a letter such as U+00EB in one call.
    for (const char32_t ch : c.typed) {
      if (ch == U'\b') {
        entry.key(k_backspace);
      } else if (ch == U'\n') {
        entry.key(k_enter);
      } else {
        entry.type(ch);
      }
    }
    EXPECT_EQ(entry.text(), c.shown);
    EXPECT_EQ(entry.problem(), c.problem);
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(entry.is_open(), !c.taken.has_value()) << "the card stays until a name is taken";
  }
}

TEST(NameEntry, OkTakesTheNameCancelAndTheBackKeyGiveUp) {
  platform::render::SpriteAtlas sprites;
  platform::render::DrawList list;
  platform::render::CanvasMetrics canvas;
  int answers = 0;
  std::string last;
  NameEntry entry;
  auto check = [](std::string_view n) { return leaderboard::name_problem(n); };
  // The current name is there to change; CANCEL leaves it.
  entry.open("Player", check, [&](std::string n) { ++answers, last = std::move(n); });
  // Drawing fills the list that the button positions are read from below, so it has to come before
  // the rects are collected.
  entry.draw(list, sprites, canvas);
  ASSERT_FALSE(list.ui.empty());
  entry.click(1.0f, 1.0f);
  EXPECT_TRUE(entry.is_open()) << "a click beside the buttons does nothing";
  // The buttons are the card's last two rects: CANCEL, then OK.
  std::vector<platform::render::CanvasRect> rects;
  // Keeps drawing order and leaves out other kinds of item, so that counting from the end finds
  // the buttons.
  for (const auto& item : list.ui)
    if (item.kind == platform::render::UiItem::Kind::rect) rects.push_back(item.rect);
  const auto centre = [](const platform::render::CanvasRect& r) {
    return std::pair{r.x + r.width / 2, r.y + r.height / 2};
  };
  const auto [cancel_x, cancel_y] = centre(rects[rects.size() - 2]);
  const auto [ok_x, ok_y] = centre(rects.back());
  entry.click(cancel_x, cancel_y);
  EXPECT_FALSE(entry.is_open());
  EXPECT_EQ(answers, 0);

  // The card opens again with the same name, and the centres measured from the first drawing are
  // used again. The typed 2 goes after the name already there, giving "Player2".
  entry.open("Player", check, [&](std::string n) { ++answers, last = std::move(n); });
  entry.type(U'2');
  entry.click(ok_x, ok_y);
  EXPECT_FALSE(entry.is_open());
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(last, "Player2");

  // The count is still 1 from OK, so a Return that got through after cancel() would make it 2.
  entry.open("Player", check, [&](std::string) { ++answers; });
  entry.cancel();
  entry.key(k_enter);
  EXPECT_EQ(answers, 1) << "nothing is taken once the card has closed";
}

}  // namespace
#endif
