// Prints, from one run: the decoding of a 10 MB file's `data` argument as a ratio to a tight
// hand-written loop over the same text, the decoding's peak memory over the file size, the
// reading of 10 MB of non-ASCII text in an argument as a ratio to a loop that only looks for
// the string's end, and the time of get_hot_folders / save_hot_folders for 1,000 records.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "../tests/unit/framework/fake_platform.hpp"
#include "framework/runtime/app.hpp"
#include "framework/commands/invoke.hpp"
#include "shell/hot_folder.hpp"
#include "shell/page_args.hpp"
#include "shell/page_commands.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t file_size = 10'000'000;

template <class T>
void keep(T const& value) {
    asm volatile("" : : "r,m"(value) : "memory");
}

std::string make_body(std::size_t bytes) {
    std::mt19937 rng(1);
    std::string body;
    body.reserve(bytes * 4 + 64);
    body += R"({"path":"/tmp/out/file.bin","data":[)";
    char buf[8];
    for (std::size_t k = 0; k < bytes; ++k) {
        if (k) body += ',';
        unsigned v = rng() & 0xFF;
        int n = std::snprintf(buf, sizeof buf, "%u", v);
        body.append(buf, static_cast<std::size_t>(n));
    }
    body += "]}";
    return body;
}

// The reference: what a loop that knows the text is a list of small integers does, and nothing
// more (no grammar, no ranges, no other members).
std::vector<unsigned char> tight_loop(const std::string& body) {
    std::vector<unsigned char> out;
    out.reserve(file_size);
    const char* p = body.data() + body.find('[') + 1;
    const char* end = body.data() + body.size();
    while (p < end && *p != ']') {
        unsigned v = 0;
        while (static_cast<unsigned>(*p - '0') <= 9) v = v * 10 + static_cast<unsigned>(*p++ - '0');
        out.push_back(static_cast<unsigned char>(v));
        if (*p == ',') ++p;
    }
    return out;
}

std::string decode(const kivo::framework::InvokeBody& body) {
    kivo::shell::PageArgs args("save_batch_output", body, "data");
    auto path = args.string("path");
    auto bytes = args.take_bytes("data");
    if (!path || !bytes) {
        std::fprintf(stderr, "decode failed\n");
        std::exit(1);
    }
    return std::move(*bytes);
}

template <class F>
double median_seconds(int runs, F&& f) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        auto t0 = Clock::now();
        f();
        times.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

long status_kb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
    return -1;
}

// Peak resident memory of one decode, measured in a child so nothing else of this run counts:
// the child builds the text, resets its high-water mark, decodes, and reports the rise.
struct MemoryFigures {
    double decode_peak_mb = -1;
    double text_mb = 0;
};
MemoryFigures measure_memory() {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        auto body = kivo::framework::InvokeBody::json(make_body(file_size));
        std::ofstream("/proc/self/clear_refs") << "5";
        long before = status_kb("VmRSS:");
        std::string bytes = decode(body);
        keep(bytes);
        long peak = status_kb("VmHWM:");
        MemoryFigures figures{(peak - before) / 1000.0, body.data.size() / 1e6};
        (void)!::write(fds[1], &figures, sizeof figures);
        ::_exit(0);
    }
    ::close(fds[1]);
    MemoryFigures figures;
    if (::read(fds[0], &figures, sizeof figures) != sizeof figures) figures = {};
    ::close(fds[0]);
    ::waitpid(child, nullptr, 0);
    return figures;
}

// An argument object whose one big string is text in several scripts, none of it escaped.
std::string make_text_body(std::size_t bytes) {
    const std::string words = "Gr\xC3\xBC\xC3\x9F" "e, na\xC3\xAFve caf\xC3\xA9 \xE2\x80\x94 \xE6\x9D\xB1\xE4\xBA\xAC "
                              "\xE2\x98\x83 \xF0\x9F\x98\x80 plain ascii words between them. ";
    std::string body = R"({"tool":"compress-pdf","settings":")";
    body.reserve(bytes + words.size() + 64);
    while (body.size() < bytes) body += words;
    body += "\"}";
    return body;
}

// The reference: what any reader of a string must at least do, look at each byte for the
// closing quote or an escape.
std::size_t string_end_loop(const std::string& body) {
    std::size_t specials = 0;
    for (char c : body) specials += (c == '"') | (c == '\\');
    return specials;
}

struct Answer {
    bool ok = false;
    std::string text;
};

Answer call(kivo::framework::App& app, std::string name, std::string args) {
    Answer answer;
    kivo::framework::Invocation invocation;
    invocation.name = std::move(name);
    invocation.body = kivo::framework::InvokeBody::json(std::move(args));
    invocation.responder = kivo::framework::Responder([&](bool ok, std::string text) { answer = {ok, std::move(text)}; });
    app.dispatch_page_command(invocation);
    return answer;
}

}  // namespace

int main() {
    std::printf("page commands benchmark (medians)\n\n");

    // 1. Decoding the data of a 10 MB file.
    auto body = kivo::framework::InvokeBody::json(make_body(file_size));
    std::string decoded = decode(body);
    if (decoded.size() != file_size || std::vector<unsigned char>(decoded.begin(), decoded.end()) != tight_loop(body.data)) {
        std::fprintf(stderr, "decoders disagree\n");
        return 1;
    }
    const int runs = 7;
    double tight = median_seconds(runs, [&] { keep(tight_loop(body.data)); });
    double ours = median_seconds(runs, [&] { keep(decode(body)); });
    double mb = body.data.size() / 1e6;
    std::printf("decode save_batch_output data: %.1f MB of JSON text for a %.1f MB file\n", mb, file_size / 1e6);
    std::printf("  tight hand-written loop   %8.1f ms  %7.0f MB/s\n", tight * 1e3, mb / tight);
    std::printf("  argument decoding         %8.1f ms  %7.0f MB/s\n", ours * 1e3, mb / ours);
    std::printf("  ratio (loop time / ours)  %8.2f     (target >= 0.30)\n\n", tight / ours);

    // 2. Its memory.
    MemoryFigures memory = measure_memory();
    std::printf("peak memory of the decode, beyond the %.1f MB text the channel already holds\n", memory.text_mb);
    std::printf("  peak rise                 %8.1f MB\n", memory.decode_peak_mb);
    std::printf("  over the file size        %8.2f x   (target <= 4x)\n", memory.decode_peak_mb / (file_size / 1e6));
    std::printf("  text + decode over file   %8.2f x\n\n", (memory.text_mb + memory.decode_peak_mb) / (file_size / 1e6));

    // 3. Text in an argument: the whole body is checked (grammar, UTF-8) before any key is read.
    auto text_body = kivo::framework::InvokeBody::json(make_text_body(file_size));
    {
        kivo::shell::PageArgs args("save_tool_settings", text_body);
        if (!args.string("tool")) {
            std::fprintf(stderr, "text body refused\n");
            return 1;
        }
    }
    double text_loop = median_seconds(runs, [&] { keep(string_end_loop(text_body.data)); });
    double text_ours = median_seconds(runs, [&] {
        kivo::shell::PageArgs args("save_tool_settings", text_body);
        keep(args.string("tool"));
    });
    double text_mb = text_body.data.size() / 1e6;
    std::printf("read save_tool_settings arguments: %.1f MB of text in several scripts\n", text_mb);
    std::printf("  loop for the string's end %8.1f ms  %7.0f MB/s\n", text_loop * 1e3, text_mb / text_loop);
    std::printf("  argument reading          %8.1f ms  %7.0f MB/s\n", text_ours * 1e3, text_mb / text_ours);
    std::printf("  ratio (loop time / ours)  %8.2f\n\n", text_loop / text_ours);

    // 4. The hot-folder list, 1,000 records.
    char pattern[] = "/tmp/kivo-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    std::filesystem::path root = pattern;
    ::setenv("XDG_DATA_HOME", root.c_str(), 1);
    kivo::framework::Context context;
    context.config.identifier = "app.kivo.desktop";
    kivo::framework::AppBuilder builder;
    builder.manage<kivo::shell::HotFolderState>();
    builder.page_commands(kivo::shell::page_commands());
    auto built = builder.build(std::move(context), std::make_unique<kivo::test::FakePlatform>());
    if (!built) return 1;
    kivo::framework::App& app = **built;
    std::filesystem::create_directories(root / "app.kivo.desktop");
    std::vector<kivo::shell::HotFolder> folders;
    for (int k = 0; k < 1000; ++k)
        folders.push_back({"lx" + std::to_string(100000 + k), "/home/user/Documents/incoming/folder-" + std::to_string(k),
                           k % 2 ? "compress-pdf" : "pdf-to-jpg", "processed", k % 3 != 0});
    const std::string compact = kivo::shell::hot_folders_compact(folders);
    const std::string save_args = "{\"folders\":" + compact + "}";
    const int list_runs = 51;
    double save = median_seconds(list_runs, [&] {
        if (!call(app, "save_hot_folders", save_args).ok) std::exit(1);
    });
    double get = median_seconds(list_runs, [&] {
        if (call(app, "get_hot_folders", "{}").text != compact) std::exit(1);
    });
    std::printf("hot-folder list, 1,000 records (%.0f KB as the page sends it)\n", save_args.size() / 1e3);
    std::printf("  get_hot_folders           %8.0f us\n", get * 1e6);
    std::printf("  save_hot_folders          %8.0f us  (file flushed to disk)\n", save * 1e6);
    std::filesystem::remove_all(root);
    return 0;
}
