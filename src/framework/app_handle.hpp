#pragma once
// What a command handler, the setup hook or a menu listener may reach of the running
// application. Unit tests build one from a state registry and a path resolver alone.
#include <string_view>

#include "framework/path_resolver.hpp"
#include "framework/state.hpp"

namespace kivo::framework {

class App;
class Extension;

class AppHandle {
public:
    AppHandle(StateRegistry& state, const PathResolver& paths, App* app = nullptr)
        : state_(&state), paths_(&paths), app_(app) {}

    template <class T>
    T* try_state() const { return state_->try_get<T>(); }
    StateRegistry& state() const { return *state_; }
    const PathResolver& path() const { return *paths_; }
    // The running application; null in a handle made for tests.
    App* app() const { return app_; }

private:
    StateRegistry* state_;
    const PathResolver* paths_;
    App* app_;
};

}  // namespace kivo::framework
