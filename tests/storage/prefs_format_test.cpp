// The text form of the saved preferences: awkward keys survive a round trip, and every kind of
// damage is refused as a whole.
#include "platform/storage/prefs_format.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <string>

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
  EXPECT_EQ(text, "tapdrift-prefs 1\nbestrec=-57\nsnd=1\nend\n");
  format_preferences({}, text);
  EXPECT_EQ(text, "tapdrift-prefs 1\nend\n");
  EXPECT_TRUE(parse_preferences(text).ok);
}

struct DamageCase {
  const char* what;
  std::string text;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.what; }

class PrefsFormatDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(PrefsFormatDamage, IsRefusedWhole) {
  const ParseResult parsed = parse_preferences(GetParam().text);
  EXPECT_FALSE(parsed.ok);
  EXPECT_TRUE(parsed.values.empty());
  EXPECT_FALSE(parsed.error.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, PrefsFormatDamage,
                         testing::Values(DamageCase{"empty", ""}, DamageCase{"header only", "tapdrift-prefs 1\n"},
                                         DamageCase{"foreign header", "prefs\nsnd=1\nend\n"},
                                         DamageCase{"later version", "tapdrift-prefs 2\nsnd=1\nend\n"},
                                         DamageCase{"no equals sign", "tapdrift-prefs 1\nsnd 1\nend\n"},
                                         DamageCase{"word for a value", "tapdrift-prefs 1\nsnd=on\nend\n"},
                                         DamageCase{"digits then junk", "tapdrift-prefs 1\nsnd=12x\nend\n"},
                                         DamageCase{"plus sign", "tapdrift-prefs 1\nsnd=+1\nend\n"},
                                         DamageCase{"blank before value", "tapdrift-prefs 1\nsnd= 1\nend\n"},
                                         DamageCase{"empty value", "tapdrift-prefs 1\nsnd=\nend\n"},
                                         DamageCase{"lone minus", "tapdrift-prefs 1\nsnd=-\nend\n"},
                                         DamageCase{"above int32", "tapdrift-prefs 1\nsnd=2147483648\nend\n"},
                                         DamageCase{"below int32", "tapdrift-prefs 1\nsnd=-2147483649\nend\n"},
                                         DamageCase{"far above int32",
                                                    "tapdrift-prefs 1\nsnd=99999999999999999999999\nend\n"},
                                         DamageCase{"repeated key", "tapdrift-prefs 1\nsnd=1\nsnd=0\nend\n"},
                                         DamageCase{"cut escape", "tapdrift-prefs 1\nab%4=1\nend\n"},
                                         DamageCase{"escape at key end", "tapdrift-prefs 1\nab%=1\nend\n"},
                                         DamageCase{"non-hex escape", "tapdrift-prefs 1\n%zz=1\nend\n"},
                                         DamageCase{"lower-case escape", "tapdrift-prefs 1\n%3d=1\nend\n"},
                                         DamageCase{"needless escape", "tapdrift-prefs 1\n%41=1\nend\n"},
                                         DamageCase{"text after end", "tapdrift-prefs 1\nsnd=1\nend\nmsc=1\n"},
                                         DamageCase{"blank line after end", "tapdrift-prefs 1\nend\n\n"},
                                         DamageCase{"end without newline", "tapdrift-prefs 1\nsnd=1\nend"},
                                         DamageCase{"cut inside an entry", "tapdrift-prefs 1\nsnd=1\nbestr"},
                                         DamageCase{"windows line ends", "tapdrift-prefs 1\r\nsnd=1\r\nend\r\n"},
                                         DamageCase{"binary junk",
                                                    "\x7f"
                                                    "ELF\x02\x01\x01\0\0\0"s},
                                         DamageCase{"nul inside a value", "tapdrift-prefs 1\nsnd=1\0\nend\n"s},
                                         DamageCase{"high byte in a key", "tapdrift-prefs 1\n\xc3\xbc=1\nend\n"}),
                         [](const testing::TestParamInfo<DamageCase>& info) {
                           std::string name;
                           for (const char* p = info.param.what; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

// A torn file can end at any byte; none of the cut-short versions may pass for a whole one.
TEST(PrefsFormat, EveryTruncationIsDetected) {
  std::string text;
  format_preferences({{"LifeCounter", 20}, {"bestrec", 1234}, {"ch_indx", 3}, {"a=b", -7}}, text);
  ASSERT_TRUE(parse_preferences(text).ok);
  for (std::size_t len = 0; len < text.size(); ++len) {
    EXPECT_FALSE(parse_preferences(std::string_view(text).substr(0, len)).ok) << "cut at " << len;
  }
}

}  // namespace
}  // namespace platform::storage
