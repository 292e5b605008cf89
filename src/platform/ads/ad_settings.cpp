// The settings of the built-in advertising client and the --ads option.
#include "platform/ads/ad_settings.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace platform::ads {
namespace {

// Reads the ad option into a copy of the current settings and stores that copy only once the whole
// text is accepted, so an error leaves the caller's settings as they were. An empty returned
// string means success. Items are split at commas and then at their first '='; a name given twice
// keeps its last value.
bool parse_number(std::string_view text, double& out) {
  // strtod, not from_chars: the browser build's standard library cannot read floating point
  // with from_chars. Blanks and signs other than '-' are refused before strtod would skip them.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())) || text.front() == '+') return false;
  // strtod needs a terminating null, which a string_view does not promise.
  const std::string copy(text);
  char* end = nullptr;
  out = std::strtod(copy.c_str(), &end);
  // The number must use up the whole text, so "0.5x" fails, and infinities and NaN are refused
  // too.
  return end == copy.c_str() + copy.size() && std::isfinite(out);
}

}  // namespace

std::string apply_ad_option(std::string_view text, AdSettings& settings) {
  AdSettings result = settings;
  // Matches only as the whole text; inside a list "off" fails for want of a '='.
  if (text == "off") {
    result.offline = true;
    settings = result;
    return {};
  }
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    // Without this test "fill=1," would pass, because the loop ends once the text is empty.
    if (comma != std::string_view::npos && text.empty()) return "a trailing ',' in the ad settings";

    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) return "expected name=value in the ad settings, got '" + std::string(item) + "'";
    const std::string_view name = item.substr(0, eq);
    const std::string_view value = item.substr(eq + 1);
    double number = 0;
    if (!parse_number(value, number)) {
      return "'" + std::string(value) + "' is not a number (ad setting " + std::string(name) + ")";
    }

    if (name == "fill") {
      if (number < 0 || number > 1) return "ad fill must lie in 0 to 1";
      result.fill = number;
    } else if (name == "delay" || name == "interstitial" || name == "rewarded") {
      if (number < 0) return "ad setting " + std::string(name) + " must not be negative";
      double& field = name == "delay"          ? result.load_delay_seconds
                      : name == "interstitial" ? result.interstitial_seconds
                                               : result.rewarded_seconds;
      field = number;
    } else if (name == "seed") {
      if (number < 0 || number > 4294967295.0 || number != std::floor(number)) return "ad seed must be a whole number";
      // The checks above leave a whole number of at most 2^32 - 1, so the conversion loses
      // nothing.
      result.seed = static_cast<std::uint32_t>(number);
    } else {
      return "unknown ad setting '" + std::string(name) + "'";
    }
  }
  settings = result;
  return {};
}

}  // namespace platform::ads
