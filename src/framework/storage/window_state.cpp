/*
 * Turns the window-state file into a WindowStateTable and back, and keeps that table current
 * through WindowStateTracker. Loading reads the file with a size cap, parses it with a depth
 * limit, and accepts it only if every entry passes read_entry. Any flaw gives an empty table
 * rather than a partial one. Saving serialises each entry's members in a fixed order and hands the
 * text to atomic_write. The tracker holds the table and a set of labels under restore, and every
 * on_* event first goes through updatable, which drops events for unknown or restoring labels
 * before any field changes.
 */
#include "framework/storage/window_state.hpp"

#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "framework/storage/atomic_write.hpp"
#include "framework/storage/file_io.hpp"

namespace kivo::framework {
namespace {

using nlohmann::json;

std::optional<std::int64_t> integer_in(const json& v, std::int64_t lo, std::int64_t hi) {
    // Only integer literals count: 1200.0 is not a size. A literal beyond 64 bits parses as a
    // float and is refused with the rest.
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        // Both callers pass lo ≤ 0, so a literal the library stores as unsigned needs only the
        // upper check. For a width, 4294967296 exceeds the uint32 maximum and is refused, while
        // 4294967295 is kept.
        if (u > static_cast<std::uint64_t>(hi)) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    // A negative literal arrives as a signed integer: for a width, -1 is below lo = 0 and is
    // refused.
    if (v.is_number_integer()) {
        auto i = v.get<std::int64_t>();
        if (i < lo || i > hi) return std::nullopt;
        return i;
    }
    return std::nullopt;
}

bool read_u32(const json& entry, const char* key, std::uint32_t& out) {
    auto it = entry.find(key);
    if (it == entry.end()) return false;
    auto v = integer_in(*it, 0, std::numeric_limits<std::uint32_t>::max());
    if (!v) return false;
    out = static_cast<std::uint32_t>(*v);
    return true;
}

bool read_i32(const json& entry, const char* key, std::int32_t& out) {
    auto it = entry.find(key);
    if (it == entry.end()) return false;
    auto v = integer_in(*it, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    if (!v) return false;
    out = static_cast<std::int32_t>(*v);
    return true;
}

bool read_bool(const json& entry, const char* key, bool& out) {
    auto it = entry.find(key);
    if (it == entry.end() || !it->is_boolean()) return false;
    out = it->get<bool>();
    return true;
}

// All ten members must be present and well typed, and the && chain stops at the first failure.
// Members other than these ten are never looked at, so an entry with extra members still reads.
std::optional<WindowState> read_entry(const json& entry) {
    if (!entry.is_object()) return std::nullopt;
    WindowState s;
    bool ok = read_u32(entry, "width", s.width) && read_u32(entry, "height", s.height) && read_i32(entry, "x", s.x) &&
              read_i32(entry, "y", s.y) && read_i32(entry, "prev_x", s.prev_x) && read_i32(entry, "prev_y", s.prev_y) &&
              read_bool(entry, "maximized", s.maximized) && read_bool(entry, "visible", s.visible) &&
              read_bool(entry, "decorated", s.decorated) && read_bool(entry, "fullscreen", s.fullscreen);
    if (!ok) return std::nullopt;
    return s;
}

}  // namespace

WindowStateTable parse_window_state_file(std::string_view text) {
    // The JSON library takes a NUL byte for the end of its input, which would accept a table with
    // anything after it. No JSON text holds one, so a file with one is malformed.
    if (text.find('\0') != std::string_view::npos) return {};
    // The callback records a refused container here, and the test after parsing checks it together
    // with is_discarded.
    bool too_deep = false;
    // The depth a container start reports is the number of containers around it.
    json::parser_callback_t limit_depth = [&too_deep](int depth, json::parse_event_t event, json&) {
        // With the limit at 128, the top-level object reports 0 and each entry reports 1. Only a
        // container with 128 or more containers around it is refused.
        if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
            depth >= max_window_state_depth) {
            too_deep = true;
            return false;  // not kept: a hostile file builds nothing below the limit
        }
        return true;
    };
    // With exceptions off, malformed text gives a discarded value instead of throwing, which keeps
    // the promise that this never throws.
    json doc = json::parse(text.begin(), text.end(), limit_depth, /*allow_exceptions=*/false);
    if (too_deep || doc.is_discarded() || !doc.is_object()) return {};

    WindowStateTable table;
    for (const auto& [label, entry] : doc.items()) {
        auto state = read_entry(entry);
        // One bad entry discards the whole file, not just that label: the table comes entirely
        // from the file or is empty.
        if (!state) return {};
        table.emplace(label, *state);
    }
    return table;
}

std::string serialize_window_state_table(const WindowStateTable& table) {
    // ordered_json keeps insertion order, which puts each entry's members in declaration order.
    // Labels come out sorted, because the loop walks a std::map.
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    for (const auto& [label, s] : table) {
        nlohmann::ordered_json e;
        e["width"] = s.width;
        e["height"] = s.height;
        e["x"] = s.x;
        e["y"] = s.y;
        e["prev_x"] = s.prev_x;
        e["prev_y"] = s.prev_y;
        e["maximized"] = s.maximized;
        e["visible"] = s.visible;
        e["decorated"] = s.decorated;
        e["fullscreen"] = s.fullscreen;
        doc[label] = std::move(e);
    }
    // A label that is not UTF-8 is written with replacement characters rather than throwing
    // at exit.
    return doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

WindowStateTable load_window_state(const std::filesystem::path& file) {
    // A FIFO or device planted at the path must not stall start-up: read_regular_file opens
    // without waiting and reads only a regular file.
    auto text = read_regular_file(file, max_window_state_file_size);
    if (!text) return {};
    return parse_window_state_file(*text);
}

Result<void> save_window_state(const std::filesystem::path& dir, std::string_view file_name,
                               const WindowStateTable& table) {
    // Rejecting an empty name, dot, dot-dot and any slash keeps the target directly inside dir:
    // "a/b" would write elsewhere, and ".." would name a directory.
    if (file_name.empty() || file_name == "." || file_name == ".." || file_name.find('/') != std::string_view::npos) {
        return fail("invalid", "window-state file name is not a plain file name: " + std::string(file_name));
    }
    std::error_code ec;
    // A directory that already exists is no error. Only a failure to create it ends the save,
    // before anything is written.
    std::filesystem::create_directories(dir, ec);
    if (ec) return os_failure(ec.value());
    return atomic_write(dir / file_name, serialize_window_state_table(table));
}

std::optional<RestorePlan> WindowStateTracker::restore_plan(std::string_view label, StateFlags flags) const {
    // The table's map uses plain std::less, so the view is copied into a string for the lookup.
    // restoring_ compares transparently and needs no copy.
    auto it = table_.find(std::string(label));
    if (it == table_.end()) return std::nullopt;
    const WindowState& s = it->second;
    RestorePlan plan;
    // A blank entry from ensure_entry has a zero size, so it leaves the window's own size alone.
    // Position has no such test, so a saved 0,0 is applied.
    if (has_flag(flags, StateFlags::Size) && s.width > 0 && s.height > 0) plan.size = {{s.width, s.height}};
    if (has_flag(flags, StateFlags::Position)) plan.position = {{s.x, s.y}};
    if (has_flag(flags, StateFlags::Maximized)) plan.maximized = s.maximized;
    if (has_flag(flags, StateFlags::Visible)) plan.visible = s.visible;
    if (has_flag(flags, StateFlags::Decorations)) plan.decorated = s.decorated;
    if (has_flag(flags, StateFlags::Fullscreen)) plan.fullscreen = s.fullscreen;
    return plan;
}

void WindowStateTracker::ensure_entry(std::string_view label) { table_.try_emplace(std::string(label)); }

// restoring_ is a set, so two begin_restore calls for one label are undone by a single
// end_restore, and ending one never begun does nothing.
void WindowStateTracker::begin_restore(std::string_view label) { restoring_.emplace(label); }

void WindowStateTracker::end_restore(std::string_view label) {
    if (auto it = restoring_.find(label); it != restoring_.end()) restoring_.erase(it);
}

WindowState* WindowStateTracker::updatable(std::string_view label) {
    // The restore check comes first, so even a label that has an entry ignores events while its
    // saved state is being applied.
    if (restoring_.contains(label)) return nullptr;
    auto it = table_.find(std::string(label));
    return it == table_.end() ? nullptr : &it->second;
}

void WindowStateTracker::on_moved(std::string_view label, std::int32_t x, std::int32_t y) {
    WindowState* s = updatable(label);
    // Because moves are ignored while maximized, x and y still hold the last normal position when
    // on_maximized_changed copies them.
    if (!s || s->maximized || s->fullscreen) return;
    s->x = x;
    s->y = y;
}

void WindowStateTracker::on_resized(std::string_view label, std::uint32_t width, std::uint32_t height) {
    WindowState* s = updatable(label);
    // A zero size is a minimized or not yet mapped window, never one to come back to.
    if (!s || s->maximized || s->fullscreen || width == 0 || height == 0) return;
    s->width = width;
    s->height = height;
}

void WindowStateTracker::on_maximized_changed(std::string_view label, bool maximized) {
    WindowState* s = updatable(label);
    if (!s) return;
    // Only the change into maximized copies the position, and at that moment x and y are the last
    // values recorded before maximizing.
    if (maximized && !s->maximized) {
        s->prev_x = s->x;
        s->prev_y = s->y;
    }
    s->maximized = maximized;
}

void WindowStateTracker::on_fullscreen_changed(std::string_view label, bool fullscreen) {
    if (WindowState* s = updatable(label)) s->fullscreen = fullscreen;
}

void WindowStateTracker::on_visible_changed(std::string_view label, bool visible) {
    if (WindowState* s = updatable(label)) s->visible = visible;
}

void WindowStateTracker::on_decorated_changed(std::string_view label, bool decorated) {
    if (WindowState* s = updatable(label)) s->decorated = decorated;
}

}  // namespace kivo::framework
