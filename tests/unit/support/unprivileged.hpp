#pragma once
// Work run as an ordinary user. The tests run as root in CI, and root ignores file modes, so a
// read-only store or a folder that cannot be written only shows its fault to a user without
// those privileges.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kivo::test {

inline constexpr uid_t nobody = 65534;

// Runs `work` in a child process and answers what it returned. As root, the child first gives
// `tree` (every entry below it and itself) to the user "nobody" and becomes that user; as
// anyone else it stays who it is, whom file modes already bind. Nothing when privileges could
// not be dropped. What `work` asserts is lost with the child: it reports through its result.
inline std::optional<std::string> run_unprivileged(const std::filesystem::path& tree,
                                                   const std::function<std::string()>& work) {
    const bool root = ::geteuid() == 0;
    if (root) {
        for (const auto& e : std::filesystem::recursive_directory_iterator(tree)) (void)::lchown(e.path().c_str(), nobody, nobody);
        (void)::chown(tree.c_str(), nobody, nobody);
    }
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return std::nullopt;
    pid_t child = ::fork();
    if (child < 0) {
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(pipe_fds[0]);
        const bool dropped = !root || (::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0 &&
                                       ::geteuid() == nobody);
        std::string result = dropped ? "+" + work() : std::string("-");
        for (std::string_view rest = result; !rest.empty();) {
            ssize_t n = ::write(pipe_fds[1], rest.data(), rest.size());
            if (n <= 0) break;
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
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

}  // namespace kivo::test
