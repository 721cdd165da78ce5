#pragma once
// A shell's view for page commands over a private data directory, with helpers that look at
// what is on disk afterwards and that run a piece of work as an unprivileged user (the tests
// run as root, which no file mode stops).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../shell/command_fixture.hpp"
#include "../support/unprivileged.hpp"

namespace kivo::faults {

namespace fs = std::filesystem;

using shell::testing::Answer;
using shell::testing::read_text;
using shell::testing::write_text;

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

// The page-command fixture of the shell's own tests, with the data directory already made.
class FaultTest : public shell::testing::CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        fs::create_directories(app_dir());
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(app_dir(), fs::perms::owner_all, fs::perm_options::add, ec);
        CommandTest::TearDown();
    }

    // Every command these tests send is one of the six, answered exactly once.
    Answer call(std::string name, std::string json_args) {
        Answer answer = CommandTest::call(name, std::move(json_args));
        EXPECT_TRUE(answer.handled);
        EXPECT_EQ(answer.answers, 1) << name;
        return answer;
    }

    // Runs `work` in a child process as the user "nobody" (the whole temporary tree is handed
    // to that user first) and returns what it returned; nothing when privileges cannot be
    // dropped here.
    std::optional<std::string> as_nobody(const std::function<std::string()>& work) {
        return kivo::test::run_unprivileged(root_, work);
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

};

inline const char* kRecord =
    R"({"id":"a1","watch_path":"/home/u/in","tool_slug":"compress-pdf","output_subfolder":"processed","active":true})";

}  // namespace kivo::faults
