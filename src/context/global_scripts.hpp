#pragma once
// The global API scripts: the host interface every frame of the window gets at document start.
#include <span>
#include <string_view>
#include <vector>

namespace kivo::context {

struct GlobalScript {
    std::string_view name;    // the host-interface part it provides ("core" creates the object)
    std::string_view source;  // JavaScript, in the program's constant data
};

// In the order they run: core, dialog, fs, log, notification, shell, windowState. Generated
// from src/context/scripts/*.js when the program is built, each with the files of
// src/context/scripts/include/ it includes put in at its include lines.
std::span<const GlobalScript> global_scripts();

// The sources alone, in the same order, as the context carries them.
std::vector<std::string_view> global_script_sources();

}  // namespace kivo::context
