// A process killed while it saves a store: afterwards the store holds the old list or the new
// one, exactly, never a cut one, and a temporary file left behind is never read as the store.
#include "fault_fixture.hpp"

#include <regex>
#include <signal.h>
#include <time.h>

#include "framework/storage/file_io.hpp"
#include "shell/tool_settings.hpp"

namespace kivo::faults {
namespace {

using shell::HotFolder;

std::vector<HotFolder> list_of(int records, const std::string& tag) {
    std::vector<HotFolder> list;
    for (int k = 0; k < records; ++k)
        list.push_back({tag + std::to_string(k), "/home/u/watch/" + std::string(200, 'w'), "compress-pdf", "processed", k % 2 == 0});
    return list;
}

void sleep_us(long us) {
    timespec t{us / 1'000'000, (us % 1'000'000) * 1000};
    while (::nanosleep(&t, &t) != 0) {
    }
}

class KillDuringWrite : public FaultTest {};

TEST_F(KillDuringWrite, TheStoresHoldTheOldOrTheNewContentNeverACutOne) {
    // Two lists of very different lengths, so a cut one could not pass for either.
    const auto a = list_of(1, "a");
    const auto b = list_of(400, "b");
    const std::string a_text = shell::hot_folders_pretty(a), b_text = shell::hot_folders_pretty(b);
    const nlohmann::json small = {{"mode", "a"}};
    nlohmann::json large = nlohmann::json::object();
    for (int k = 0; k < 2000; ++k) large["key" + std::to_string(k)] = std::string(40, 'v');
    const fs::path hot_file = app_dir() / "hot-folders.json";
    const fs::path settings_file = app_dir() / "settings" / "compress-pdf.json";
    ASSERT_TRUE(shell::store_hot_folders(app(), a));
    ASSERT_TRUE(shell::store_tool_settings(app(), "compress-pdf", small));

    int cut_short = 0;
    for (int round = 0; round < 50; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (unsigned k = 0;; ++k) {
                (void)shell::store_hot_folders(app(), k % 2 ? a : b);
                (void)shell::store_tool_settings(app(), "compress-pdf", k % 2 ? small : large);
            }
        }
        // Moments spread over the first milliseconds of the child's writes.
        sleep_us(200 + (round * 7919L) % 30'000);
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));

        const std::string hot = read_text(hot_file);
        ASSERT_TRUE(hot == a_text || hot == b_text) << "round " << round << ": " << hot.size() << " bytes";
        const auto loaded = shell::load_hot_folders(app());
        EXPECT_TRUE(loaded == a || loaded == b) << "round " << round;
        const nlohmann::json settings = shell::load_tool_settings(app(), "compress-pdf");
        EXPECT_TRUE(settings == small || settings == large) << "round " << round;

        // Whatever the kill left beside the stores is a temporary file of its own name.
        for (const auto& e : fs::recursive_directory_iterator(app_dir())) {
            const std::string name = e.path().filename().string();
            if (name == "hot-folders.json" || name == "compress-pdf.json" || name == "settings") continue;
            ++cut_short;
            static const std::regex temporary(R"((hot-folders|compress-pdf)\.json\.[0-9]+\.tmp)");
            EXPECT_TRUE(std::regex_match(name, temporary)) << name;
        }
    }
    // A later save still works with leftovers present, and the stores read it. Each store's
    // save removes the leftovers of its own killed saves, and those only.
    const auto temporary_files = [&](const std::string& store) {
        int count = 0;
        for (const auto& e : fs::recursive_directory_iterator(app_dir()))
            count += e.path().filename().string().starts_with(store + ".");
        return count;
    };
    const int settings_left = temporary_files("compress-pdf.json");
    ASSERT_TRUE(shell::store_hot_folders(app(), a));
    EXPECT_EQ(read_text(hot_file), a_text);
    EXPECT_EQ(shell::load_hot_folders(app()), a);
    EXPECT_EQ(temporary_files("hot-folders.json"), 0);
    EXPECT_EQ(temporary_files("compress-pdf.json"), settings_left);
    ASSERT_TRUE(shell::store_tool_settings(app(), "compress-pdf", small));
    EXPECT_EQ(temporary_files("compress-pdf.json"), 0);
    EXPECT_EQ(shell::testing::tree_of(app_dir()), "hot-folders.json\nsettings/\nsettings/compress-pdf.json\n");
    RecordProperty("temporary_files_left", cut_short);
}

}  // namespace
}  // namespace kivo::faults
