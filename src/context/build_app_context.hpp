#pragma once
// Assembles kivo's application context from the program's constant data.
#include "context/embedded_assets.hpp"
#include "framework/runtime/context.hpp"

namespace kivo::context {

// Runs once, on the context thread. Takes the embedded front end and returns the whole
// context by value; a compiled-in text that does not parse stops the process (status 101).
framework::Context build_app_context(EmbeddedAssets assets);

}  // namespace kivo::context
