#include "framework/commands/command_args.hpp"

namespace kivo::framework {

Result<CommandArgs> CommandArgs::parse(const Invocation& inv) {
    CommandArgs args;
    args.command_ = inv.name;
    if (inv.body.is_bytes())
        return fail("args", "command " + inv.name + " expects a JSON argument object, not a bytes payload");
    // The JSON library takes a NUL byte for the end of its input and would accept a value with
    // anything after one; a NUL byte is never JSON, in a string or outside one.
    if (inv.body.data.find('\0') != std::string::npos)
        return fail("args", "command " + inv.name + ": the arguments are not valid JSON");
    // The parser's callback can only leave a part out, which would hand the command a value
    // other than the one sent; so it notes the depth and the whole call is refused.
    bool too_deep = false;
    auto limit = [&too_deep](int enclosing, nlohmann::json::parse_event_t event, nlohmann::json&) {
        using E = nlohmann::json::parse_event_t;
        bool opens = event == E::object_start || event == E::array_start;
        if (opens && enclosing >= max_depth) too_deep = true;
        return !too_deep;
    };
    nlohmann::json v = nlohmann::json::parse(inv.body.data, limit, false);
    if (too_deep && nlohmann::json::accept(inv.body.data))
        return fail("args", "command " + inv.name + ": the arguments nest deeper than " + std::to_string(max_depth) +
                                " levels");
    if (v.is_discarded()) return fail("args", "command " + inv.name + ": the arguments are not valid JSON");
    if (v.is_null()) v = nlohmann::json::object();
    if (!v.is_object()) return fail("args", "command " + inv.name + ": the arguments must be a JSON object");
    args.value_ = std::move(v);
    return args;
}

bool CommandArgs::has(std::string_view key) const { return member(key) != nullptr; }

const nlohmann::json* CommandArgs::member(std::string_view key) const {
    auto it = value_.find(key);
    return it == value_.end() ? nullptr : &*it;
}

Result<std::string> CommandArgs::string(std::string_view key) const {
    const auto* m = member(key);
    if (!m) return fail("args", "command " + command_ + " missing required key " + std::string(key));
    if (!m->is_string()) return fail("args", "command " + command_ + ": `" + std::string(key) + "` must be a string");
    return m->get<std::string>();
}

std::optional<std::string> CommandArgs::optional_string(std::string_view key) const {
    const auto* m = member(key);
    if (!m || !m->is_string()) return std::nullopt;
    return m->get<std::string>();
}

Result<bool> CommandArgs::boolean(std::string_view key, std::optional<bool> fallback) const {
    const auto* m = member(key);
    if (!m || m->is_null()) {
        if (fallback) return *fallback;
        return fail("args", "command " + command_ + " missing required key " + std::string(key));
    }
    if (!m->is_boolean()) return fail("args", "command " + command_ + ": `" + std::string(key) + "` must be a boolean");
    return m->get<bool>();
}

Result<std::uint64_t> CommandArgs::unsigned_integer(std::string_view key) const {
    const auto* m = member(key);
    if (!m) return fail("args", "command " + command_ + " missing required key " + std::string(key));
    if (!m->is_number_unsigned() && !(m->is_number_integer() && m->get<std::int64_t>() >= 0))
        return fail("args", "command " + command_ + ": `" + std::string(key) + "` must be a non-negative integer");
    return m->get<std::uint64_t>();
}

}  // namespace kivo::framework
