// The --ads option: what each form sets, and that a bad one changes nothing.
#include "platform/ads/ad_settings.h"

#include <gtest/gtest.h>

namespace platform::ads {
namespace {

TEST(AdSettings, DefaultsLetBothPlacementsWork) {
  const AdSettings s;
  EXPECT_EQ(s.fill, 1.0);
  EXPECT_FALSE(s.offline);
  EXPECT_GT(s.load_delay_seconds, 0.0);
  EXPECT_FALSE(s.application_id.empty());
  EXPECT_FALSE(s.interstitial_unit_id.empty());
  EXPECT_FALSE(s.rewarded_unit_id.empty());
  EXPECT_NE(s.interstitial_unit_id, s.rewarded_unit_id);
}

TEST(AdSettings, OptionTextSetsWhatItNames) {
  AdSettings s;
  // The zero for `rewarded` checks that a duration may be 0. The later "off" is applied on top of
  // these values, so the fill of 0.25 must survive it.
  EXPECT_EQ(apply_ad_option("fill=0.25,delay=2.5,seed=42,interstitial=3,rewarded=0", s), "");
  EXPECT_EQ(s.fill, 0.25);
  EXPECT_EQ(s.load_delay_seconds, 2.5);
  EXPECT_EQ(s.seed, 42u);
  EXPECT_EQ(s.interstitial_seconds, 3.0);
  EXPECT_EQ(s.rewarded_seconds, 0.0);
  EXPECT_FALSE(s.offline);
  EXPECT_EQ(apply_ad_option("off", s), "");
  EXPECT_TRUE(s.offline);
  EXPECT_EQ(s.fill, 0.25);
}

// Each bad text follows a valid "delay=7", so a parser that applied items as it read them would
// leave the delay at 7 instead of 1.0.
TEST(AdSettings, BadOptionTextIsRefusedWhole) {
  for (const char* text :
       {"fill=1.5", "fill=-0.1", "delay=-1", "fill=half", "fill=", "fill", "volume=3", "fill=0.5,", "fill=0.5,,delay=1",
        "seed=1.5", "seed=-1", "delay=nan", "offline", "fill= 0.5", "fill=+0.5", "fill=0.5x"}) {
    AdSettings s;
    // A seed set by the caller shows that a refusal keeps the settings as they were, rather than
    // putting the defaults back.
    s.seed = 9;
    EXPECT_NE(apply_ad_option(std::string("delay=7,") + text, s), "") << text;
    EXPECT_EQ(s.load_delay_seconds, 1.0) << text;
    EXPECT_EQ(s.fill, 1.0) << text;
    EXPECT_EQ(s.seed, 9u) << text;
  }
}

}  // namespace
}  // namespace platform::ads
