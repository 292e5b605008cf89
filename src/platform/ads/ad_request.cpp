// An ad request and its builder.
#include "platform/ads/ad_request.h"

namespace platform::ads {

// Collects test devices and keywords through adders that return the builder for chaining; build()
// copies both lists, so one builder can make several independent requests.
AdRequest::Builder& AdRequest::Builder::add_test_device(std::string device_id) {
  test_devices_.push_back(std::move(device_id));
  return *this;
}

AdRequest::Builder& AdRequest::Builder::add_keyword(std::string keyword) {
  keywords_.push_back(std::move(keyword));
  return *this;
}

AdRequest AdRequest::Builder::build() const {
  AdRequest request;
  request.test_devices_ = test_devices_;
  request.keywords_ = keywords_;
  return request;
}

}  // namespace platform::ads
