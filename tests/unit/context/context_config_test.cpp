// The compiled configuration record and the package information: the values the framework
// opens the window and answers the name and version queries with.
#include <gtest/gtest.h>

#include "context/config.hpp"
#include "context/package_info.hpp"
#include "context/settings.hpp"

namespace kivo::context {
namespace {

TEST(Config, TopLevelAndApplicationSection) {
    const framework::Config c = make_config();
    EXPECT_EQ(c.product_name, "kivo");
    EXPECT_EQ(c.version, "1.0.3");
    EXPECT_EQ(c.identifier, "app.kivo.desktop");
    // The optional binary name stays unset. The build's default naming then applies instead of a
    // product override.
    EXPECT_FALSE(c.main_binary_name);
    EXPECT_FALSE(c.app.tray_icon);
    EXPECT_FALSE(c.app.macos_private_api);
    // This is the only application flag here that is on; the shipped global scripts expect the
    // host API to be injected.
    EXPECT_TRUE(c.app.with_global_api);
    EXPECT_FALSE(c.app.enable_gtk_app_id);
}

TEST(Config, TheOneWindowDiffersFromTheDefaultsOnlyWhereTheProductSetsIt) {
    const framework::Config c = make_config();
    ASSERT_EQ(c.app.windows.size(), 1u);
    const framework::WindowConfig& w = c.app.windows.front();
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.url, "hub/index.html");
    EXPECT_EQ(w.title, "kivo");
    // Exact floating-point equality holds because these sizes are whole numbers that doubles
    // represent exactly.
    EXPECT_EQ(w.width, 1200.0);
    EXPECT_EQ(w.height, 800.0);
    EXPECT_EQ(w.min_width, 900.0);
    EXPECT_EQ(w.min_height, 600.0);

    // Everything else keeps the framework's default.
    EXPECT_FALSE(w.max_width);
    EXPECT_FALSE(w.max_height);
    EXPECT_FALSE(w.x);
    EXPECT_FALSE(w.y);
    EXPECT_FALSE(w.user_agent);
    EXPECT_FALSE(w.background_color);
    EXPECT_FALSE(w.devtools);

    // The framework's defaults as the product relies on them: resizable, closable and so on,
    // not centred, not maximized, storage kept between runs.
    const std::pair<const char*, bool> flags[] = {
        {"create", w.create}, {"drag_drop_enabled", w.drag_drop_enabled}, {"resizable", w.resizable},
        {"maximizable", w.maximizable}, {"minimizable", w.minimizable}, {"closable", w.closable},
        {"focus", w.focus}, {"focusable", w.focusable}, {"visible", w.visible}, {"decorations", w.decorations},
        {"shadow", w.shadow}, {"allow_link_preview", w.allow_link_preview},
    };
    // Streaming `name` into the failure message names the flag that broke, instead of only its
    // position in the array.
    for (const auto& [name, value] : flags) EXPECT_TRUE(value) << name;
    const std::pair<const char*, bool> off[] = {
        {"center", w.center}, {"fullscreen", w.fullscreen}, {"transparent", w.transparent},
        {"maximized", w.maximized}, {"always_on_bottom", w.always_on_bottom}, {"always_on_top", w.always_on_top},
        {"visible_on_all_workspaces", w.visible_on_all_workspaces}, {"content_protected", w.content_protected},
        {"skip_taskbar", w.skip_taskbar}, {"hidden_title", w.hidden_title},
        {"accept_first_mouse", w.accept_first_mouse}, {"incognito", w.incognito},
        {"zoom_hotkeys_enabled", w.zoom_hotkeys_enabled}, {"browser_extensions_enabled", w.browser_extensions_enabled},
        {"use_https_scheme", w.use_https_scheme}, {"javascript_disabled", w.javascript_disabled},
        {"disable_input_accessory_view", w.disable_input_accessory_view},
    };
    // The flag values were copied into the array when it was built, so this loop checks the window
    // config exactly as make_config returned it.
    for (const auto& [name, value] : off) EXPECT_FALSE(value) << name;
}

TEST(Config, SecurityAllowsEveryAssetPathAndAddsNoPolicy) {
    const framework::SecurityConfig s = make_config().app.security;
    EXPECT_FALSE(s.csp);
    EXPECT_FALSE(s.dev_csp);
    EXPECT_FALSE(s.freeze_prototype);
    EXPECT_FALSE(s.dangerous_disable_asset_csp_modification);
    // The single "**" glob lets the asset protocol serve any path. The empty deny list leaves no
    // exceptions.
    EXPECT_EQ(s.asset_protocol.scope_allow, std::vector<std::string>{"**"});
    EXPECT_TRUE(s.asset_protocol.scope_deny.empty());
    EXPECT_FALSE(s.isolation_pattern);
    // An empty capability list in the config means permissions come only from the context's
    // capability set, not from inline config entries.
    EXPECT_TRUE(s.capabilities.empty());
}

TEST(Config, BuildBundleAndExtensionSettings) {
    const framework::Config c = make_config();
    EXPECT_EQ(c.build.frontend_dist, "../dist");
    // The raw dev URL text is kept next to its parsed form. The next lines check that parsing
    // split it into scheme "http", host "localhost", port 5180 and path "/".
    EXPECT_EQ(c.build.dev_url_text, settings::dev_url);
    EXPECT_EQ(c.build.dev_url.scheme, "http");
    EXPECT_EQ(c.build.dev_url.host, "localhost");
    // The port is an optional 16-bit value, so it is compared against an engaged optional; an
    // unset port would fail here even if the text has one.
    EXPECT_EQ(c.build.dev_url.port, std::optional<std::uint16_t>(5180));
    EXPECT_EQ(c.build.dev_url.path, "/");

    EXPECT_EQ(c.bundle.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                         "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"}));
    // Both sides are parsed JSON, so key order and whitespace do not affect the comparison.
    EXPECT_EQ(c.plugins, nlohmann::json::parse(R"({"shell": {"open": true}})"));
}

TEST(Config, BundleIconsExistInTheRepository) {
    for (const std::string& icon : make_config().bundle.icons) {
        // KIVO_SOURCE_DIR comes from the build. Each bundle icon path is relative to the source
        // root, for example "<root>/icons/icon.ico".
        std::FILE* f = std::fopen((std::string(KIVO_SOURCE_DIR) + "/" + icon).c_str(), "rb");
        EXPECT_NE(f, nullptr) << icon;
        // The file is closed only when it was opened, so fclose never receives a null stream.
        if (f) std::fclose(f);
    }
}

TEST(PackageInfo, NameVersionAndTexts) {
    const framework::PackageInfo p = make_package_info();
    EXPECT_EQ(p.name, "kivo");
    EXPECT_EQ(p.version.major, 1u);
    EXPECT_EQ(p.version.minor, 0u);
    EXPECT_EQ(p.version.patch, 3u);
    EXPECT_TRUE(p.version.pre.empty());
    EXPECT_TRUE(p.version.build.empty());
    EXPECT_EQ(p.version.to_string(), "1.0.3");
    // The test checks that authors equal the settings value and are non-empty, so an empty
    // settings list cannot pass by matching itself.
    EXPECT_EQ(p.authors, settings::authors);
    EXPECT_FALSE(p.authors.empty());
    EXPECT_EQ(p.description, "kivo \xE2\x80\x94 private file tools that run on your device");
    // size() counts bytes, and each escaped byte counts as one, so the 51 is a byte length rather
    // than a character count.
    EXPECT_EQ(p.description.size(), 51u);
    EXPECT_EQ(p.crate_name, "kivo");
}

}  // namespace
}  // namespace kivo::context
