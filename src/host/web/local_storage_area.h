// The page's localStorage as the preference store's Web Storage area (WebStorageBackend).
#pragma once

#include <memory>

#include "platform/storage/web_storage_backend.h"

namespace platform::app::web {

// The browser's window.localStorage. Every refusal the browser raises (storage turned off, a
// quota that is full) comes back as the error's name and message.
std::unique_ptr<storage::WebStorageArea> make_local_storage_area();

}  // namespace platform::app::web
