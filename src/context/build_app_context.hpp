#pragma once
#include "framework/context.hpp"

namespace kivo::context {

class EmbeddedAssets;

}  // namespace kivo::context
