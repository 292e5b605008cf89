// Registration of the ad placement controller.
#include "lives_ads/ads_manager.h"

#include "platform/core/reflect.h"

TAPDRIFT_CLASS(AdsManager, "AdsManager", platform::core::Behaviour) {
  c.method("Display_InterstitialAD", &AdsManager::Display_InterstitialAD);
}
