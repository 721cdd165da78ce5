// Output files against a device, a folder that cannot be written and names that the
// system cannot take: the answer is the system's text and nothing half-made is left.
#include "fault_fixture.hpp"

namespace kivo::faults {
namespace {

class OutputFaults : public FaultTest {};

// A device is not an output file: it is refused before anything is written to it (a full disk
// mid-write is in output_files_test).
TEST_F(OutputFaults, ADeviceIsRefusedAndLeftAsItWas) {
    struct stat before {};
    if (::stat("/dev/full", &before) != 0 || !S_ISCHR(before.st_mode)) GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(error_of(call("save_batch_output", R"({"path":"/dev/full","data":[1,2,3]})")),
              "Invalid argument (os error 22)");
    struct stat after {};
    ASSERT_EQ(::stat("/dev/full", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, before.st_rdev);
}

TEST_F(OutputFaults, AFolderThatCannotBeWrittenGetsNoFileAndNoSubfolder) {
    const fs::path out = root_ / "out";
    fs::create_directories(out);
    write_text(out / "kept.bin", "old");
    fs::permissions(out / "kept.bin", fs::perms::owner_read);
    fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec);
    const std::string before = snapshot(root_);
    const std::string file = (out / "new" / "result.pdf").string();

    auto saved = call_as_nobody("save_batch_output", R"({"path":")" + file + R"(","data":[37,80]})");
    if (!saved) GTEST_SKIP() << "cannot drop root privileges here, and root ignores file modes";
    EXPECT_EQ(error_of(*saved), "Permission denied (os error 13)");
    auto over = call_as_nobody("save_batch_output", R"({"path":")" + (out / "kept.bin").string() + R"(","data":[1]})");
    ASSERT_TRUE(over);
    EXPECT_EQ(error_of(*over), "Permission denied (os error 13)");
    auto made = call_as_nobody("ensure_output_dir", R"({"path":")" + (out / "a" / "b").string() + R"("})");
    ASSERT_TRUE(made);
    EXPECT_EQ(error_of(*made), "Permission denied (os error 13)");

    fs::permissions(out, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(snapshot(root_), before);
}

TEST_F(OutputFaults, APathWithANulByteIsRefusedAndNothingIsMade) {
    // The system's calls would stop at the NUL and write "<root>/q" instead.
    const std::string base = root_.string() + "/q";
    const std::string before = snapshot(root_);
    EXPECT_EQ(error_of(call("save_batch_output", R"({"path":")" + base + R"(\u0000z","data":[1]})")),
              "Invalid argument (os error 22)");
    EXPECT_EQ(error_of(call("save_batch_output", R"({"path":")" + base + R"(\u0000/sub/f","data":[1]})")),
              "Invalid argument (os error 22)");
    EXPECT_EQ(error_of(call("ensure_output_dir", R"({"path":")" + base + R"(\u0000z"})")),
              "Invalid argument (os error 22)");
    EXPECT_EQ(snapshot(root_), before);
    EXPECT_FALSE(fs::exists(base));
}

}  // namespace
}  // namespace kivo::faults
