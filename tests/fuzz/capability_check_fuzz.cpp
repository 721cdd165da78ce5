// The access check for any extension, command, window and web-view labels and request headers.
// A refused call gets no grants at all; an allowed one comes from a page of the application
// origin in the window "main", names a key of the allowed table, and gets only that key's grants.
#include <algorithm>
#include <optional>
#include <string>

#include "context/capability_set.hpp"
#include "framework/runtime/app.hpp"
#include "framework/access/caller_origin.hpp"
#include "fuzz_support.hpp"

namespace {

using kivo::fuzz::require;

const kivo::framework::CapabilitySet& capabilities() {
    static const kivo::framework::CapabilitySet set = kivo::context::build_capability_set();
    return set;
}

std::optional<std::string> header(kivo::fuzz::Fields& in, bool present) {
    std::string value(in.until('\n'));
    if (!present) return std::nullopt;
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& set = capabilities();
    kivo::fuzz::Fields in(data, size);
    const std::uint8_t flags = in.byte();
    // A full name as the channel carries it: "<extension>|<command>".
    const std::string name(in.until('\n'));
    const std::string window(in.until('\n'));
    const std::string webview(in.until('\n'));
    const auto origin_header = header(in, flags & 1);
    const auto referer_header = header(in, flags & 2);

    const std::size_t bar = name.find('|');
    const std::string_view extension = std::string_view(name).substr(0, bar);
    const std::string_view command = bar == std::string::npos ? std::string_view() : std::string_view(name).substr(bar + 1);

    const auto origin = kivo::framework::caller_origin(origin_header, referer_header);
    const bool local = origin && *origin == kivo::framework::app_origin;
    const auto grants = set.check(extension, command, window, webview, {local, origin.value_or("")});
    if (!grants) return 0;

    require(!grants->empty(), "an allowed call carries grants");
    require(local, "only a page of the application origin is granted anything", origin.value_or("<none>"));
    require(window == "main", "only the window main is granted anything", window);
    auto row = set.resolved.allowed.find(kivo::framework::CommandKeyView{extension, command});
    require(row != set.resolved.allowed.end(), "a granted key is in the allowed table", name);
    require(set.resolved.denied.find(kivo::framework::CommandKeyView{extension, command}) == set.resolved.denied.end(),
            "a granted key is not denied", name);
    require(grants->size() <= row->second.size(), "no more grants than the key holds", name);
    for (const auto* grant : *grants) {
        const bool of_row = std::any_of(row->second.begin(), row->second.end(), [&](const auto& g) { return &g == grant; });
        require(of_row, "every grant is one of the key's own", name);
        require(grant->context == kivo::framework::Grant::Context::Local, "only local grants exist", name);
    }
    // Never a write, an execution or a window-state command, whatever the spelling.
    require(!(extension == "fs" && (command.starts_with("write") || command == "remove" || command == "rename")),
            "no file-system write is granted", name);
    require(!(extension == "shell" && command != "open"), "of the shell only open is granted", name);
    require(extension != "window-state" && extension != "log", "nothing of window-state or log is granted", name);
    return 0;
}
