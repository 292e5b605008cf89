// The text form of the saved preferences: awkward keys survive a round trip, every kind of damage
// costs only the lines it touched, and no single bit flip or cut changes a value unnoticed.
#include "platform/storage/prefs_format.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::storage {
namespace {

using namespace std::string_literals;

TEST(PrefsFormat, AwkwardKeysAndExtremeValuesSurviveARoundTrip) {
  PreferenceMap values{
      {"LifeCounter", 19},
      {"", 1},
      {"a=b", 2},
      {"=", 3},
      {"line\nbreak", 4},
      {"cr\rlf", 5},
      {"%41", 6},  // looks like an escape already
      {"end", 7},  // the name of the last line
      {"tapdrift-prefs 1", 8},
      {"~", 13},  // looks like a check line
      {"~bestrec", 14},
      {"a~", 15},
      {" spaced ", 9},
      {"\xc3\xbc\xc3\xb1\xc3\xaf", 10},  // UTF-8
      {"nul\0inside"s, 11},
      {"\x7f\xff", 12},
      {"min", INT32_MIN},
      {"max", INT32_MAX},
      {"zero", 0},
      {"minus", -1},
  };
  std::string text;
  format_preferences(values, text);

  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    EXPECT_TRUE(c == '\n' || (u >= 0x20 && u <= 0x7E)) << "byte " << int(u) << " in\n" << text;
  }
  const ParseResult parsed = parse_preferences(text);
  ASSERT_TRUE(parsed.ok) << parsed.error << "\n" << text;
  EXPECT_EQ(parsed.values, values);
}

TEST(PrefsFormat, WritesOneSortedLinePerKeyBetweenHeaderAndEnd) {
  std::string text = "left over from before";
  format_preferences({{"snd", 1}, {"bestrec", -57}}, text);
  EXPECT_EQ(text, "tapdrift-prefs 1\nbestrec=-57\n~bestrec=" + std::to_string(prefs_line_check("bestrec=-57")) +
                      "\nsnd=1\n~snd=" + std::to_string(prefs_line_check("snd=1")) + "\nend\n");
  // The check is zlib's CRC-32 of the line.
  EXPECT_EQ(static_cast<std::uint32_t>(prefs_line_check("123456789")), 0xCBF43926u);
  format_preferences({}, text);
  EXPECT_EQ(text, "tapdrift-prefs 1\nend\n");
  EXPECT_TRUE(parse_preferences(text).ok);
}

// What an editor does to a file it saves: CR LF line ends, a byte order mark. The lines read whole,
// checks included.
TEST(PrefsFormat, AnEditorsLineEndsAndByteOrderMarkReadAsPlainLines) {
  std::string text;
  format_preferences({{"bestrec", 57}, {"snd", 1}}, text);
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (const std::string& edited : {crlf, "\xEF\xBB\xBF" + text, "\xEF\xBB\xBF" + crlf,
                                    std::string("tapdrift-prefs 1\r\nsnd=1\r\nend\r\n")}) {
    const ParseResult parsed = parse_preferences(edited);
    EXPECT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.values.at("snd"), 1);
    EXPECT_TRUE(parsed.dropped.empty());
  }
  // A lone CR inside a line is still damage.
  EXPECT_FALSE(parse_preferences("tapdrift-prefs 1\nsnd=1\rx\nend\n").ok);
}

struct DamageCase {
  const char* what;
  std::string text;
  PreferenceMap survives;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.what; }

class PrefsFormatDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(PrefsFormatDamage, CostsOnlyTheDamagedLines) {
  const ParseResult parsed = parse_preferences(GetParam().text);
  EXPECT_FALSE(parsed.ok);
  EXPECT_EQ(parsed.values, GetParam().survives);
  EXPECT_FALSE(parsed.error.empty());
  EXPECT_FALSE(parsed.dropped.empty());
}

// Texts of the first release (no check lines): each line stands alone.
const PreferenceMap k_msc{{"msc", 0}};
std::string old_file(const std::string& lines) { return "tapdrift-prefs 1\n" + lines + "msc=0\nend\n"; }

INSTANTIATE_TEST_SUITE_P(
    Cases, PrefsFormatDamage,
    testing::Values(DamageCase{"empty", "", {}}, DamageCase{"header only", "tapdrift-prefs 1\n", {}},
                    DamageCase{"foreign header", "prefs\nsnd=1\nend\n", {{"snd", 1}}},
                    DamageCase{"later version", "tapdrift-prefs 2\nsnd=1\nend\n", {{"snd", 1}}},
                    DamageCase{"no equals sign", old_file("snd 1\n"), k_msc},
                    DamageCase{"word for a value", old_file("snd=on\n"), k_msc},
                    DamageCase{"digits then junk", old_file("snd=12x\n"), k_msc},
                    DamageCase{"plus sign", old_file("snd=+1\n"), k_msc},
                    DamageCase{"blank before value", old_file("snd= 1\n"), k_msc},
                    DamageCase{"empty value", old_file("snd=\n"), k_msc},
                    DamageCase{"lone minus", old_file("snd=-\n"), k_msc},
                    DamageCase{"above int32", old_file("snd=2147483648\n"), k_msc},
                    DamageCase{"below int32", old_file("snd=-2147483649\n"), k_msc},
                    DamageCase{"far above int32", old_file("snd=99999999999999999999999\n"), k_msc},
                    DamageCase{"repeated key", "tapdrift-prefs 1\nsnd=1\nsnd=0\nend\n", {{"snd", 1}}},
                    DamageCase{"cut escape", old_file("ab%4=1\n"), k_msc},
                    DamageCase{"escape at key end", old_file("ab%=1\n"), k_msc},
                    DamageCase{"non-hex escape", old_file("%zz=1\n"), k_msc},
                    DamageCase{"lower-case escape", old_file("%3d=1\n"), k_msc},
                    DamageCase{"needless escape", old_file("%41=1\n"), k_msc},
                    DamageCase{"text after end", "tapdrift-prefs 1\nsnd=1\nend\nmsc=1\n", {{"snd", 1}}},
                    DamageCase{"blank line after end", "tapdrift-prefs 1\nend\n\n", {}},
                    DamageCase{"end without newline", "tapdrift-prefs 1\nsnd=1\nend", {{"snd", 1}}},
                    DamageCase{"cut inside an entry", "tapdrift-prefs 1\nsnd=1\nbestr", {{"snd", 1}}},
                    DamageCase{"binary junk",
                               "\x7f"
                               "ELF\x02\x01\x01\0\0\0"s,
                               {}},
                    DamageCase{"nul inside a value", old_file("snd=1\0\n"s), k_msc},
                    DamageCase{"high byte in a key", old_file("\xc3\xbc=1\n"), k_msc},
                    // With check lines: damage that still parses is caught by the check.
                    DamageCase{"value changed",
                               "tapdrift-prefs 1\nsnd=0\n~snd=" + std::to_string(prefs_line_check("snd=1")) +
                                   "\nmsc=0\n~msc=" + std::to_string(prefs_line_check("msc=0")) + "\nend\n",
                               k_msc},
                    DamageCase{"key changed",
                               "tapdrift-prefs 1\ntnd=1\n~snd=" + std::to_string(prefs_line_check("snd=1")) +
                                   "\nmsc=0\n~msc=" + std::to_string(prefs_line_check("msc=0")) + "\nend\n",
                               k_msc},
                    DamageCase{
                        "check lost",
                        "tapdrift-prefs 1\nsnd=1\nmsc=0\n~msc=" + std::to_string(prefs_line_check("msc=0")) + "\nend\n",
                        k_msc}),
    [](const testing::TestParamInfo<DamageCase>& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// The first release reads a file of this one whole, check lines as extra keys; when it writes the
// file back it sorts them after every entry, unchanged, beside entries it changed. That file is
// read as that release wrote it, not as damage.
TEST(PrefsFormat, AFileTheFirstReleaseWroteBackIsReadAsItWroteIt) {
  std::string text;
  format_preferences({{"LifeCounter", 20}, {"bestrec", 57}, {"snd", 1}}, text);
  std::string rewritten = "tapdrift-prefs 1\nLifeCounter=19\nbestrec=60\nmsc=0\nsnd=1\n~LifeCounter=" +
                          std::to_string(prefs_line_check("LifeCounter=20")) +
                          "\n~bestrec=" + std::to_string(prefs_line_check("bestrec=57")) +
                          "\n~snd=" + std::to_string(prefs_line_check("snd=1")) + "\nend\n";
  const ParseResult parsed = parse_preferences(rewritten);
  EXPECT_TRUE(parsed.ok) << parsed.error;
  EXPECT_TRUE(parsed.rewritten_by_first_release);
  EXPECT_EQ(parsed.values, (PreferenceMap{{"LifeCounter", 19}, {"bestrec", 60}, {"msc", 0}, {"snd", 1}}));
}

TEST(PrefsFormat, DamagedKeysNameWhatTheTextShowsWasThere) {
  std::string text;
  format_preferences({{"bestrec", 57}, {"snd", 1}}, text);
  text.replace(text.find("bestrec=57"), 10, "bestrec=75");
  const ParseResult parsed = parse_preferences(text);
  EXPECT_EQ(parsed.values, (PreferenceMap{{"snd", 1}}));
  EXPECT_EQ(parsed.damaged_keys, std::vector<std::string>{"bestrec"});
  ASSERT_EQ(parsed.dropped.size(), 1u);
  EXPECT_EQ(parsed.dropped[0].line, 2u);
  EXPECT_EQ(parsed.dropped[0].key, "bestrec");
}

// Every single-bit flip of a saved file, as a failing disk or a bad copy leaves it: each is
// noticed, none changes a value, and the lines it did not touch are all kept.
TEST(PrefsFormat, NoBitFlipChangesAValueUnnoticed) {
  const PreferenceMap values{{"LifeCounter", 20}, {"bestrec", 1234}, {"ch_indx", 3},
                             {"chk15", 0},        {"a=b", -7},       {"cur_lvl_txt", 12}};
  std::string text;
  format_preferences(values, text);
  int kept_all_but_one = 0, flips = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit, ++flips) {
      std::string damaged = text;
      damaged[i] = static_cast<char>(damaged[i] ^ (1 << bit));
      const ParseResult parsed = parse_preferences(damaged);
      EXPECT_FALSE(parsed.ok) << "byte " << i << " bit " << bit;
      for (const auto& [key, value] : parsed.values) {
        const auto it = values.find(key);
        ASSERT_TRUE(it != values.end() && it->second == value) << "byte " << i << " bit " << bit << ": " << key;
      }
      if (parsed.values.size() + 1 >= values.size()) ++kept_all_but_one;
    }
  }
  // A flip in a newline joins two entries; anywhere else it costs one entry at most.
  EXPECT_GE(kept_all_but_one, flips - 8 * 2 * static_cast<int>(values.size()) - 16);
}

// A torn file can end at any byte; none of the cut-short versions may pass for a whole one, each
// keeps every entry whose line and check are whole, and none keeps a value that is not the saved one.
TEST(PrefsFormat, EveryTruncationIsDetectedAndKeepsTheWholeLines) {
  const PreferenceMap values{{"LifeCounter", 20}, {"a=b", -7}, {"bestrec", 1234}, {"ch_indx", 3}};
  std::string text;
  format_preferences(values, text);
  ASSERT_TRUE(parse_preferences(text).ok);
  for (std::size_t len = 0; len < text.size(); ++len) {
    const std::string_view cut = std::string_view(text).substr(0, len);
    const ParseResult parsed = parse_preferences(cut);
    EXPECT_FALSE(parsed.ok) << "cut at " << len;
    PreferenceMap whole;
    for (const auto& [key, value] : values) {
      const std::string check_line = "~" + escape_key(key) + "=";
      const std::size_t at = text.find("\n" + check_line);
      if (at != std::string::npos && text.find('\n', at + 1) < len) whole.emplace(key, value);
    }
    for (const auto& [key, value] : whole) EXPECT_EQ(parsed.values.count(key), 1u) << "cut at " << len << ": " << key;
    for (const auto& [key, value] : parsed.values) EXPECT_EQ(values.at(key), value) << "cut at " << len;
  }
}

}  // namespace
}  // namespace platform::storage
