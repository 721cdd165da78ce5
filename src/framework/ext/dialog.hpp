#pragma once
#include <memory>

#include "framework/runtime/extension.hpp"

namespace kivo::framework::ext {

// File choosers and message boxes: open, save, message, ask, confirm.
std::unique_ptr<Extension> make_dialog_extension();

}  // namespace kivo::framework::ext
