#include "context/build_app_context.hpp"
