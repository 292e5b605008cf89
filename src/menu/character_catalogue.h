// The character catalogue: what every character index (the value saved under "ch_indx") means,
// the names of its objects in the character panel, its check flag and the level that opens it.
// The character panel's unlock pass and pick buttons (members of Menu_Ui) are defined in the
// source beside this header.
#pragma once

#include <array>
#include <optional>

namespace menu {

// One character of the panel. Index 0, the plain ball, has no lock image, no check flag and no
// model; its unlock level is 0 (always open).
struct CharacterEntry {
  const char* handler;     // the Menu_Ui operation its frame's button calls
  const char* frame;       // its selection frame (tag "frame")
  const char* lock;        // its lock image (tag "lock"), or null
  const char* check_flag;  // the preference set to 1 when it is picked, or null
  const char* check_mark;  // its check mark (tag "chk_charactor")
  int unlock_level;        // the lowest saved level number that opens it
};

inline constexpr int k_character_count = 15;

// By character index. Index order is not unlock order: the droid (index 2) opens first.
inline constexpr std::array<CharacterEntry, k_character_count> k_characters = {{
    {"black_ball", "Blackball", nullptr, nullptr, "chk_bb", 0},
    {"football", "Football", "Lock_fb", "chk2", "chk_fb", 5},
    {"droid", "Droid", "Lock_dd", "chk1", "chk_dd", 3},
    {"basketball", "Basketball", "Lock_basketball", "chk3", "chk_basketball", 15},
    {"ragbi", "Ragbi", "Lock_ragbi", "chk4", "chk_ragbi", 25},
    {"eight_ball", "8ball", "Lock_8ball", "chk5", "chk_8ball", 35},
    {"Lightwave_ball", "Lightwave", "Lock_lightwave", "chk6", "chk_lightwave", 45},
    {"redline_ball", "Redlineball", "Lock_Redlineball", "chk7", "chk_Redlineball", 55},
    {"Bee_ball", "Beeball", "Lock_beeball", "chk8", "chk_beeball", 70},
    {"gem_stone", "Gem_stone", "Lock_sb", "chk9", "chk_sb", 90},
    {"Diamond", "Diamond", "Lock_diamond", "chk10", "chk_diamond", 110},
    {"heart", "Heart", "Lock_ht", "chk11", "chk_ht", 125},
    {"VLC", "VLC", "Lock_VLC", "chk12", "chk_VLC", 150},
    {"ufo", "UFO", "Lock_ufo", "chk13", "chk_ufo", 165},
    {"Plane", "PlaneToy", "Lock_plane", "chk14", "chk_plane", 170},
}};

// The droid, the first character a level opens (at level 3).
inline constexpr int k_droid_index = 2;
// The panel's back button: a frame (tag "frame") that is open at every level.
inline constexpr const char* k_back_frame = "back_to_mmenu";
inline constexpr const char* k_panel = "Charactor_panel";
inline constexpr const char* k_frame_tag = "frame";
inline constexpr const char* k_lock_tag = "lock";
// The text under each lock that names the level opening it: its lock's name + "_level".
inline constexpr const char* k_unlock_level_tag = "unlock_level";
inline constexpr const char* k_check_tag = "chk_charactor";

// The level band of a saved level number from 5 up: the index of the character whose unlock
// level starts the band (the newest character that level has opened, leaving the droid aside).
// Empty below 5.
std::optional<int> level_band_character(int level);

}  // namespace menu
