// The product's window, setup hook and page commands, plus a few commands of its own that show
// what crosses the page bridge: bytes echoed back as bytes, a digest of a raw body, a local
// file answered as bytes (as fs|read_file answers), a long JSON text, and a call held open
// until another call lets it go (for pages that leave while their call is still out); and, on
// request, a record of the page commands it answered.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "context/build_app_context.hpp"
#include "context/embedded_assets.hpp"
#include "framework/runtime/app.hpp"
#include "framework/commands/command_table.hpp"
#include "framework/runtime/fatal.hpp"
#include "shell/hot_folder.hpp"
#include "shell/page_commands.hpp"
#include "shell/setup.hpp"

namespace {

std::string sha256_hex(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    char two[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

std::optional<kivo::framework::Responder> held;

using kivo::framework::CommandCall;
using kivo::framework::CommandResult;
using nlohmann::json;

CommandResult probe_echo_bytes(CommandCall& c) {
    if (!c.body.is_bytes()) return kivo::framework::fail("probe", "a raw body was expected");
    return kivo::framework::BytesAnswer{c.body.data};
}

CommandResult probe_body(CommandCall& c) {
    return json{{"bytes", c.body.is_bytes()}, {"size", c.body.data.size()}, {"sha256", sha256_hex(c.body.data)}};
}

CommandResult probe_read_file(CommandCall& c) {
    auto path = c.args.string("path");
    std::ifstream in(path ? *path : std::string(), std::ios::binary);
    if (!path || !in) return kivo::framework::fail("probe", "cannot read the file");
    return kivo::framework::BytesAnswer{std::string(std::istreambuf_iterator<char>(in), {})};
}

// A string of `length` copies of `unit`: the answer's JSON text is long.
CommandResult probe_text(CommandCall& c) {
    auto unit = c.args.string("unit");
    const json* length = c.args.member("length");
    std::string text;
    if (unit && length && length->is_number_unsigned())
        for (std::uint64_t i = 0; i < length->get<std::uint64_t>(); ++i) text += *unit;
    if (c.args.member("fail")) return kivo::framework::fail("probe", text);
    return json(text);
}

CommandResult probe_hold(CommandCall& c) {
    held = std::move(c.responder);
    return kivo::framework::answered_later;
}

CommandResult probe_release(CommandCall&) {
    bool had = held.has_value();
    if (held) held->resolve("released");
    held.reset();
    return json(had);
}

// With KIVO_PROBE_ANSWERS naming a file, each page command answered there and then is written
// to it with the page of the calling window: "<command> <page URL>".
kivo::framework::CommandHandler recording_answers(kivo::framework::CommandHandler run) {
    return [run = std::move(run)](CommandCall& c) {
        CommandResult result = run(c);
        const char* log = std::getenv("KIVO_PROBE_ANSWERS");
        if (log && !(result && std::holds_alternative<kivo::framework::AnsweredLater>(*result))) {
            kivo::framework::PlatformWindow* w = c.app.window(c.caller.window_label);
            std::ofstream(log, std::ios::app) << c.name << " " << (w ? w->current_url() : "?") << "\n";
        }
        return result;
    };
}

// The product's six commands and the probe's own.
kivo::framework::CommandTable probe_commands() {
    using kivo::framework::ArgumentReading;
    kivo::framework::CommandTable table = kivo::shell::page_commands();
    for (kivo::framework::Command& command : table) command.run = recording_answers(std::move(command.run));
    table.insert(table.end(), {
        {"probe_echo_bytes", probe_echo_bytes, ArgumentReading::Text},
        {"probe_body", probe_body, ArgumentReading::Text},
        {"probe_read_file", probe_read_file},
        {"probe_text", probe_text},
        {"probe_hold", probe_hold},
        {"probe_release", probe_release, ArgumentReading::Text},
    });
    return table;
}

}  // namespace

int main() {
    kivo::framework::AppBuilder builder;
    builder.manage<kivo::shell::HotFolderState>();
    builder.page_commands(probe_commands());
    builder.setup(kivo::shell::setup_handler);
    auto app = builder.build(kivo::context::build_app_context(kivo::context::embedded_assets()),
                             kivo::framework::make_platform());
    if (!app) kivo::framework::fatal("error while running kivo application: " + app.error().message);
    return (*app)->run();
}
