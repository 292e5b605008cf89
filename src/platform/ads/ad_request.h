// An ad request: what the game asks the advertising client for, made by a builder. The game makes
// every request from an empty builder; the built-in network fills any request the same way and
// only keeps the test devices and keywords for a renderer or a log to show.
#pragma once

#include <string>
#include <vector>

namespace platform::ads {

class AdRequest {
 public:
  class Builder {
   public:
    // Marks requests from this device as test requests.
    Builder& add_test_device(std::string device_id);
    // Targeting words for the network.
    Builder& add_keyword(std::string keyword);
    AdRequest build() const;

   private:
    std::vector<std::string> test_devices_;
    std::vector<std::string> keywords_;
  };

  // The id that stands for the emulator or simulator in add_test_device.
  static constexpr const char* k_test_device_simulator = "SIMULATOR";

  const std::vector<std::string>& test_devices() const { return test_devices_; }
  const std::vector<std::string>& keywords() const { return keywords_; }

 private:
  std::vector<std::string> test_devices_;
  std::vector<std::string> keywords_;
};

}  // namespace platform::ads
