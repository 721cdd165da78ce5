/*
 * Copies each global script's source into a list without the names, in the order global_scripts
 * gives.
 */
#include "context/global_scripts.hpp"

namespace kivo::context {

std::vector<std::string_view> global_script_sources() {
    std::vector<std::string_view> sources;
    sources.reserve(global_scripts().size());
    for (const GlobalScript& script : global_scripts()) sources.push_back(script.source);
    return sources;
}

}  // namespace kivo::context
