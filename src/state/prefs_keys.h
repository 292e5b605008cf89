// The saved state of the game: the 25 keys under which the preference store keeps progress,
// lives, settings and the chosen character, with the value a read gives while a key was never
// written, and the name of the one scene that every run reloads.
//
// Every value is a 32-bit integer, written the moment it changes and never deleted. Every read
// passes 0 as its default except the lives counter's load, which passes 19.
#pragma once

#include <array>

namespace state {

// Lives left. No upper bound: 20 is only the threshold above which the refill clock hides.
inline constexpr const char* k_LifeCounter = "LifeCounter";
// The total record, shown as "Total: N"; each won run adds its score. 0 means a fresh player.
inline constexpr const char* k_bestrec = "bestrec";
// The score of the last run that ended, lost or won.
inline constexpr const char* k_cur_rec = "cur_rec";
// The level to play (1 on a fresh start) and the level after it; always written together.
inline constexpr const char* k_cur_lvl_txt = "cur_lvl_txt";
inline constexpr const char* k_nxt_lvl_txt = "nxt_lvl_txt";
// The chosen character, 0 (the plain ball) to 14.
inline constexpr const char* k_ch_indx = "ch_indx";
// 1 once a run has been started on this device.
inline constexpr const char* k_frsply = "frsply";
// Sound effects, music and vibration: 1 on, 0 off.
inline constexpr const char* k_snd = "snd";
inline constexpr const char* k_msc = "msc";
inline constexpr const char* k_vib = "vib";
// Check flags: 1 once the character a level band opens has been picked since the last reset.
// The fifteenth is reset with the others and never read.
inline constexpr const char* k_chk1 = "chk1";
inline constexpr const char* k_chk2 = "chk2";
inline constexpr const char* k_chk3 = "chk3";
inline constexpr const char* k_chk4 = "chk4";
inline constexpr const char* k_chk5 = "chk5";
inline constexpr const char* k_chk6 = "chk6";
inline constexpr const char* k_chk7 = "chk7";
inline constexpr const char* k_chk8 = "chk8";
inline constexpr const char* k_chk9 = "chk9";
inline constexpr const char* k_chk10 = "chk10";
inline constexpr const char* k_chk11 = "chk11";
inline constexpr const char* k_chk12 = "chk12";
inline constexpr const char* k_chk13 = "chk13";
inline constexpr const char* k_chk14 = "chk14";
inline constexpr const char* k_chk15 = "chk15";

// The check flags in order, so k_chk[i] is "chk<i + 1>".
inline constexpr std::array<const char*, 15> k_chk = {k_chk1,  k_chk2,  k_chk3,  k_chk4,  k_chk5,
                                                      k_chk6,  k_chk7,  k_chk8,  k_chk9,  k_chk10,
                                                      k_chk11, k_chk12, k_chk13, k_chk14, k_chk15};

// What a read returns while its key was never written.
inline constexpr int k_absent = 0;
inline constexpr int k_LifeCounter_absent = 19;

// All 25 keys, for tools that list or reset the saved state.
inline constexpr std::array<const char*, 25> k_all_keys = {
    k_LifeCounter, k_bestrec, k_cur_rec, k_cur_lvl_txt, k_nxt_lvl_txt, k_ch_indx, k_frsply, k_snd,  k_msc,
    k_vib,         k_chk1,    k_chk2,    k_chk3,        k_chk4,        k_chk5,    k_chk6,   k_chk7, k_chk8,
    k_chk9,        k_chk10,   k_chk11,   k_chk12,       k_chk13,       k_chk14,   k_chk15};

// The one scene of the game, loaded at launch and again for every run.
inline constexpr const char* k_scene_Game = "Game";

}  // namespace state
