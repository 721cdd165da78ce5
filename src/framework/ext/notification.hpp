#pragma once
#include <memory>

#include "framework/runtime/extension.hpp"

namespace kivo::framework::ext {

// Desktop notifications. The desktop grants permission to every application, so the
// permission queries answer "granted".
std::unique_ptr<Extension> make_notification_extension();

}  // namespace kivo::framework::ext
