#pragma once
// kivo's compiled configuration record.
#include "framework/runtime/config.hpp"

namespace kivo::context {

// Every value of the record. Stops the process (status 101) if the development URL setting
// does not parse, which with the compiled-in text cannot happen.
framework::Config make_config();

}  // namespace kivo::context
