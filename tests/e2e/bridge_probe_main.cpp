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
#include "framework/app.hpp"
#include "framework/command_args.hpp"
#include "framework/fatal.hpp"
#include "shell/hot_folder.hpp"
#include "shell/page_commands.hpp"
#include "shell/setup.hpp"

namespace {

using kivo::framework::Invocation;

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

bool probe_commands(Invocation& inv) {
    const std::string& name = inv.name;
    if (name == "probe_echo_bytes") {
        if (!inv.body.is_bytes()) inv.responder.reject("a raw body was expected");
        else inv.responder.resolve_bytes(inv.body.data);
        return true;
    }
    if (name == "probe_body") {
        inv.responder.resolve({{"bytes", inv.body.is_bytes()}, {"size", inv.body.data.size()},
                               {"sha256", sha256_hex(inv.body.data)}});
        return true;
    }
    if (name == "probe_read_file" || name == "probe_text" || name == "probe_hold") {
        auto args = kivo::framework::CommandArgs::parse(inv);
        if (!args) {
            inv.responder.reject(args.error().message);
            return true;
        }
        if (name == "probe_read_file") {
            auto path = args->string("path");
            std::ifstream in(path ? *path : std::string(), std::ios::binary);
            if (!path || !in) inv.responder.reject("cannot read the file");
            else inv.responder.resolve_bytes(std::string(std::istreambuf_iterator<char>(in), {}));
        } else if (name == "probe_text") {
            // A string of `length` copies of `unit`: the answer's JSON text is long.
            auto unit = args->string("unit");
            const nlohmann::json* length = args->member("length");
            std::string text;
            if (unit && length && length->is_number_unsigned())
                for (std::uint64_t i = 0; i < length->get<std::uint64_t>(); ++i) text += *unit;
            if (args->member("fail")) inv.responder.reject(text);
            else inv.responder.resolve(text);
        } else {
            held = std::move(inv.responder);
        }
        return true;
    }
    if (name == "probe_release") {
        bool had = held.has_value();
        if (held) held->resolve("released");
        held.reset();
        inv.responder.resolve(had);
        return true;
    }
    const bool taken = kivo::shell::dispatch_page_command(inv);
    // With KIVO_PROBE_ANSWERS naming a file, each page command answered there and then is
    // written to it with the page of the calling window: "<command> <page URL>".
    if (const char* log = std::getenv("KIVO_PROBE_ANSWERS"); log && taken && inv.responder.answered()) {
        kivo::framework::PlatformWindow* w = inv.app && inv.app->app() ? inv.app->app()->window(inv.caller.window_label)
                                                                      : nullptr;
        std::ofstream(log, std::ios::app) << name << " " << (w ? w->current_url() : "?") << "\n";
    }
    return taken;
}

}  // namespace

int main() {
    kivo::framework::AppBuilder builder;
    builder.manage<kivo::shell::HotFolderState>();
    builder.invoke_handler(probe_commands);
    builder.setup(kivo::shell::setup_handler);
    auto app = builder.build(kivo::context::build_app_context(kivo::context::embedded_assets()),
                             kivo::framework::make_platform());
    if (!app) kivo::framework::fatal("error while running kivo application: " + app.error().message);
    return (*app)->run();
}
