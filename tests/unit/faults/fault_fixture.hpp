#pragma once
// A shell's view for page commands over a private data directory, with helpers that look at
// what is on disk afterwards and that run a piece of work as an unprivileged user (the tests
// run as root, which no file mode stops).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/app_handle.hpp"
#include "framework/invoke.hpp"
#include "shell/hot_folder.hpp"
#include "shell/page_commands.hpp"

namespace kivo::faults {

namespace fs = std::filesystem;

struct Answer {
    bool handled = false;
    int answers = 0;
    bool ok = false;
    std::string text;  // JSON text

    // The error string of a failed call.
    std::string error() const {
        auto value = nlohmann::json::parse(text, nullptr, false);
        return !ok && value.is_string() ? value.get<std::string>() : "<not a failure: " + text + ">";
    }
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

// Every entry below `root` with its kind and, for files, content: a listing that shows any
// change a failed command could have made.
inline std::string snapshot(const fs::path& root) {
    std::vector<std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string line = fs::relative(e.path(), root).string();
        if (e.is_directory()) line += "/";
        else if (e.is_regular_file()) line += " = " + read_text(e.path());
        entries.push_back(line);
    }
    std::sort(entries.begin(), entries.end());
    std::string all;
    for (const auto& e : entries) all += e + "\n";
    return all;
}

class FaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kivo-faults-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(app_dir());
        registry_.emplace<shell::HotFolderState>();
        resolver_.emplace("app.kivo.desktop", [this](const char* name) -> std::optional<std::string> {
            if (std::string_view(name) == "XDG_DATA_HOME") return (root_ / "data").string();
            return std::nullopt;
        });
        app_.emplace(registry_, *resolver_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(app_dir(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root_, ec);
    }

    Answer call(std::string name, std::string json_args) {
        Answer answer;
        framework::Invocation invocation;
        invocation.name = std::move(name);
        invocation.body = framework::InvokeBody::json(std::move(json_args));
        invocation.app = &*app_;
        invocation.responder = framework::Responder([&answer](bool ok, std::string text) {
            ++answer.answers;
            answer.ok = ok;
            answer.text = std::move(text);
        });
        answer.handled = shell::dispatch_page_command(invocation);
        EXPECT_TRUE(answer.handled);
        EXPECT_EQ(answer.answers, 1) << invocation.name;
        return answer;
    }

    // Runs `work` in a child process as the user "nobody" (the whole temporary tree is handed
    // to that user first) and returns what it returned; nothing when privileges cannot be
    // dropped here.
    std::optional<std::string> as_nobody(const std::function<std::string()>& work) {
        constexpr uid_t nobody = 65534;
        for (const auto& e : fs::recursive_directory_iterator(root_)) (void)::lchown(e.path().c_str(), nobody, nobody);
        (void)::chown(root_.c_str(), nobody, nobody);
        int pipe_fds[2];
        if (::pipe(pipe_fds) != 0) return std::nullopt;
        pid_t child = ::fork();
        if (child == 0) {
            ::close(pipe_fds[0]);
            std::string result = (::setgid(nobody) == 0 && ::setuid(nobody) == 0 && ::geteuid() == nobody)
                                     ? "+" + work()
                                     : std::string("-");
            (void)!::write(pipe_fds[1], result.data(), result.size());
            ::_exit(0);
        }
        ::close(pipe_fds[1]);
        std::string result;
        char buffer[4096];
        for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<std::size_t>(n));
        ::close(pipe_fds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (result.empty() || result[0] != '+') return std::nullopt;
        return result.substr(1);
    }

    // A call made by "nobody", answered as "<ok 0|1><JSON text>".
    std::optional<Answer> call_as_nobody(std::string name, std::string json_args) {
        auto text = as_nobody([&] {
            Answer a = call(name, json_args);
            return std::string(a.ok ? "1" : "0") + a.text;
        });
        if (!text) return std::nullopt;
        return Answer{true, 1, (*text)[0] == '1', text->substr(1)};
    }

    fs::path app_dir() const { return root_ / "data" / "app.kivo.desktop"; }
    shell::HotFolderState& state() { return *registry_.try_get<shell::HotFolderState>(); }
    const framework::AppHandle& app() const { return *app_; }

    fs::path root_;
    framework::StateRegistry registry_;
    std::optional<framework::PathResolver> resolver_;
    std::optional<framework::AppHandle> app_;
};

inline const char* kRecord =
    R"({"id":"a1","watch_path":"/home/u/in","tool_slug":"compress-pdf","output_subfolder":"processed","active":true})";

}  // namespace kivo::faults
