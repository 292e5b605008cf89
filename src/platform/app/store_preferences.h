// The preference store as the world's preference service: the hosts use storage's adapter.
#pragma once

#include "platform/storage/store_preferences.h"

namespace platform::app {

using storage::StorePreferences;

}  // namespace platform::app
