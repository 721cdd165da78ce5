#pragma once
// What the fuzz targets share: a property check that stops the run with a message, a reader
// that splits one input into several fields, and the application over a private data directory.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>

#include "../unit/framework/fake_platform.hpp"
#include "framework/runtime/app.hpp"

namespace kivo::fuzz {

// A broken property is a finding: libFuzzer keeps the input that caused the abort.
[[noreturn]] inline void broken(const char* property, std::string_view detail = {}) {
    std::fprintf(stderr, "property broken: %s\n", property);
    if (!detail.empty()) std::fprintf(stderr, "  %.*s\n", static_cast<int>(std::min<std::size_t>(detail.size(), 2000)), detail.data());
    std::abort();
}

inline void require(bool holds, const char* property, std::string_view detail = {}) {
    if (!holds) broken(property, detail);
}

// Fields of one input, separated by a byte of the caller's choosing; the last field takes the rest.
class Fields {
public:
    Fields(const std::uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

    std::uint8_t byte() {
        if (rest_.empty()) return 0;
        auto b = static_cast<std::uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return b;
    }
    std::string_view until(char separator) {
        std::size_t at = rest_.find(separator);
        std::string_view field = rest_.substr(0, at);
        rest_ = at == std::string_view::npos ? std::string_view() : rest_.substr(at + 1);
        return field;
    }
    std::string_view rest() {
        std::string_view all = rest_;
        rest_ = {};
        return all;
    }

private:
    std::string_view rest_;
};

// A temporary XDG_DATA_HOME with the application data directory in it, and the application
// over a backend without windows, with the managed state and the page commands given, whose
// paths lead into that folder. Made once per fuzzing process.
template <class... ManagedState>
class TempApp {
public:
    explicit TempApp(framework::CommandTable page_commands = {}) {
        std::string pattern = (std::filesystem::temp_directory_path() / "kivo-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) broken("a temporary folder can be made");
        root_ = pattern;
        std::filesystem::create_directories(app_dir());
        ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
        framework::Context context;
        context.config.identifier = "app.kivo.desktop";
        framework::AppBuilder builder;
        (builder.template manage<ManagedState>(), ...);
        builder.page_commands(std::move(page_commands));
        auto built = builder.build(std::move(context), std::make_unique<test::FakePlatform>());
        if (!built) broken("the application can be built", built.error().message);
        app_ = std::move(*built);
    }
    ~TempApp() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TempApp(const TempApp&) = delete;
    TempApp& operator=(const TempApp&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path app_dir() const { return root_ / "app.kivo.desktop"; }
    framework::App& handle() { return *app_; }
    framework::StateRegistry& registry() { return app_->state(); }

private:
    std::filesystem::path root_;
    std::unique_ptr<framework::App> app_;
};

}  // namespace kivo::fuzz
