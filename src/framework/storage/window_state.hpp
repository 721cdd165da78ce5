#pragma once
// The saved state of each window, by label: what the window-state extension reads at setup,
// applies when a window becomes ready, keeps up to date while the window lives and writes at
// exit. The file is one JSON object of label -> entry; an entry has exactly the ten members of
// `WindowState`, written in declaration order.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "framework/runtime/error.hpp"

namespace kivo::framework {

struct WindowState {
    std::uint32_t width = 0, height = 0;
    std::int32_t x = 0, y = 0, prev_x = 0, prev_y = 0;
    bool maximized = false, visible = true, decorated = true, fullscreen = false;

    friend bool operator==(const WindowState&, const WindowState&) = default;
};

// The aspects of a window that are tracked and restored.
enum class StateFlags : std::uint32_t {
    Size = 1,
    Position = 2,
    Maximized = 4,
    Visible = 8,
    Decorations = 16,
    Fullscreen = 32,
    All = 63,
};

constexpr StateFlags operator|(StateFlags a, StateFlags b) {
    return static_cast<StateFlags>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr StateFlags operator&(StateFlags a, StateFlags b) {
    return static_cast<StateFlags>(static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(b));
}
constexpr StateFlags operator~(StateFlags a) {
    return static_cast<StateFlags>(~static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(StateFlags::All));
}
constexpr StateFlags& operator|=(StateFlags& a, StateFlags b) { return a = a | b; }
constexpr StateFlags& operator&=(StateFlags& a, StateFlags b) { return a = a & b; }
constexpr bool has_flag(StateFlags set, StateFlags flag) {
    return (static_cast<std::uint32_t>(set) & static_cast<std::uint32_t>(flag)) != 0;
}

using WindowStateTable = std::map<std::string, WindowState>;

// Files larger than this are not read: no real state file comes near it.
inline constexpr std::uintmax_t max_window_state_file_size = 1 << 20;
// Deeper nesting than this is malformed (a valid file nests two levels).
inline constexpr int max_window_state_depth = 128;

// The table a file's text describes. Anything but an object of complete, well-typed entries
// (each number an integer in its member's range) gives an empty table; never throws.
WindowStateTable parse_window_state_file(std::string_view text);

// Pretty form with a two-space indent and no final line break; each entry's members in
// declaration order.
std::string serialize_window_state_table(const WindowStateTable& table);

// The table in `file`; a missing, unreadable, oversized or malformed file gives an empty table.
WindowStateTable load_window_state(const std::filesystem::path& file);

// Creates `dir` if needed and replaces dir/file_name whole with the serialised table.
Result<void> save_window_state(const std::filesystem::path& dir, std::string_view file_name,
                               const WindowStateTable& table);

// What to apply to a window whose label has a saved entry; an aspect left empty is not touched.
struct RestorePlan {
    struct Size {
        std::uint32_t width, height;
        friend bool operator==(const Size&, const Size&) = default;
    };
    struct Position {
        std::int32_t x, y;
        friend bool operator==(const Position&, const Position&) = default;
    };
    std::optional<Size> size;
    std::optional<Position> position;
    std::optional<bool> maximized, visible, decorated, fullscreen;
};

// Keeps the table up to date from a window's events. The platform layer reports what the
// window did; the tracker decides what counts:
// - a maximized or fullscreen window's size and position are not the ones to come back to, so
//   moves and resizes are ignored while the entry says maximized or fullscreen (report the state
//   change before the move or resize it causes);
// - becoming maximized keeps the position the window had in prev_x/prev_y;
// - while a restore is in progress the window's events echo the saved state and are ignored.
// Events for a label with no entry are ignored: `ensure_entry` makes one.
class WindowStateTracker {
public:
    explicit WindowStateTracker(WindowStateTable table = {}) : table_(std::move(table)) {}

    const WindowStateTable& table() const { return table_; }

    // What to apply for `label`, limited to `flags`; nothing when it has no entry. A size of
    // zero (an entry never sized) is not applied.
    std::optional<RestorePlan> restore_plan(std::string_view label, StateFlags flags) const;

    // Adds a blank entry for `label` when it has none.
    void ensure_entry(std::string_view label);

    void begin_restore(std::string_view label);
    void end_restore(std::string_view label);

    void on_moved(std::string_view label, std::int32_t x, std::int32_t y);
    void on_resized(std::string_view label, std::uint32_t width, std::uint32_t height);
    void on_maximized_changed(std::string_view label, bool maximized);
    void on_fullscreen_changed(std::string_view label, bool fullscreen);
    void on_visible_changed(std::string_view label, bool visible);
    void on_decorated_changed(std::string_view label, bool decorated);

private:
    // The entry to update, or null when the label has none or is being restored.
    WindowState* updatable(std::string_view label);

    WindowStateTable table_;
    std::set<std::string, std::less<>> restoring_;
};

}  // namespace kivo::framework
