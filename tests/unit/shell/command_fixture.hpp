#pragma once
// The application with the shell's page commands over a backend without a window: a fresh
// XDG_DATA_HOME per test, managed HotFolderState, and calls whose one answer is recorded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "../framework/fake_platform.hpp"
#include "framework/runtime/app.hpp"
#include "framework/commands/invoke.hpp"
#include "shell/hot_folder.hpp"
#include "shell/page_commands.hpp"

namespace kivo::shell::testing {

namespace fs = std::filesystem;

struct Answer {
    bool handled = false;
    int answers = 0;
    bool ok = false;
    std::string text;  // the answer's JSON text
};

inline std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void write_text(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Every file and folder below `root`, relative, sorted: what a refused command must leave alone.
inline std::string tree_of(const fs::path& root) {
    std::vector<std::string> entries;
    if (fs::exists(root))
        for (const auto& entry : fs::recursive_directory_iterator(root))
            entries.push_back(fs::relative(entry.path(), root).string() + (entry.is_directory() ? "/" : ""));
    std::sort(entries.begin(), entries.end());
    std::string joined;
    for (const auto& e : entries) joined += e + "\n";
    return joined;
}

// The application as the shell builds it, minus extensions and windows.
inline std::unique_ptr<framework::App> build_shell_app() {
    framework::Context context;
    context.config.identifier = "app.kivo.desktop";
    framework::AppBuilder builder;
    builder.manage<HotFolderState>();
    builder.page_commands(page_commands());
    auto built = builder.build(std::move(context), std::make_unique<test::FakePlatform>());
    EXPECT_TRUE(built) << built.error().message;
    return built ? std::move(*built) : nullptr;
}

class CommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kivo-commands-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        data_home_ = root_ / "data";
        fs::create_directories(data_home_);
        ::setenv("XDG_DATA_HOME", data_home_.c_str(), 1);
        ::setenv("HOME", (root_ / "home").c_str(), 1);
        app_ = build_shell_app();
        ASSERT_TRUE(app_);
    }

    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    Answer call(std::string name, framework::InvokeBody body) {
        Answer answer;
        framework::Invocation invocation;
        invocation.name = std::move(name);
        invocation.body = std::move(body);
        invocation.responder = framework::Responder([&answer](bool ok, std::string text) {
            ++answer.answers;
            answer.ok = ok;
            answer.text = std::move(text);
        });
        answer.handled = app_->dispatch_page_command(invocation);
        if (!answer.handled) {
            // The framework's part: an unknown name is answered by it, so nothing may have been.
            EXPECT_EQ(answer.answers, 0) << invocation.name;
            invocation.responder = framework::Responder();
        }
        return answer;
    }
    Answer call(std::string name, std::string json_args) {
        return call(std::move(name), framework::InvokeBody::json(std::move(json_args)));
    }

    // The answer of a failed call as the page sees it (a JSON string), decoded.
    static std::string error_of(const Answer& answer) {
        EXPECT_TRUE(answer.handled);
        EXPECT_EQ(answer.answers, 1);
        EXPECT_FALSE(answer.ok) << answer.text;
        auto value = nlohmann::json::parse(answer.text, nullptr, false);
        EXPECT_TRUE(value.is_string()) << answer.text;
        return value.is_string() ? value.get<std::string>() : answer.text;
    }
    static std::string result_of(const Answer& answer) {
        EXPECT_TRUE(answer.handled);
        EXPECT_EQ(answer.answers, 1);
        EXPECT_TRUE(answer.ok) << answer.text;
        return answer.text;
    }

    fs::path app_dir() const { return data_home_ / "app.kivo.desktop"; }
    HotFolderState& state() { return *app_->state().try_get<HotFolderState>(); }
    framework::App& app() { return *app_; }

    fs::path root_;
    fs::path data_home_;
    std::unique_ptr<framework::App> app_;
};

}  // namespace kivo::shell::testing
