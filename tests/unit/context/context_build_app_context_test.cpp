// The assembled application context.
#include <gtest/gtest.h>

#include "context/build_app_context.hpp"
#include "context/global_scripts.hpp"
#include "context/window_icon.hpp"

namespace kivo::context {
namespace {

// An empty table stands in for the front end: the context only moves it behind the provider.
EmbeddedAssets empty_assets() { return EmbeddedAssets(AssetTable{}); }

const framework::Context& context() {
    // The function-local static builds the context on first use, so every test shares one instance
    // whatever order the tests run in.
    static const framework::Context c = build_app_context(empty_assets());
    return c;
}

TEST(BuildAppContext, HasNoApplicationIconAndNoTrayIcon) {
    EXPECT_FALSE(context().app_icon);
    EXPECT_FALSE(context().tray_icon);
    EXPECT_FALSE(context().config.app.tray_icon);
}

TEST(BuildAppContext, PackageVersionAndConfiguration) {
    const framework::Context& c = context();
    // The expected SemVer has empty pre-release and build parts. The next line ties its text form
    // to the config's version string, so the two cannot drift apart.
    EXPECT_EQ(c.package_info.version, (framework::SemVer{1, 0, 3, "", ""}));
    EXPECT_EQ(c.package_info.version.to_string(), c.config.version);
    EXPECT_EQ(c.package_info.name, "kivo");
    EXPECT_EQ(c.config.identifier, "app.kivo.desktop");
    ASSERT_EQ(c.config.app.windows.size(), 1u);
    EXPECT_EQ(c.config.app.windows[0].url, "hub/index.html");
}

TEST(BuildAppContext, DefaultWindowIconRefersToTheCompiledPixels) {
    const framework::Icon& icon = context().default_window_icon;
    EXPECT_EQ(icon.width, 32u);
    EXPECT_EQ(icon.height, 32u);
    EXPECT_EQ(icon.rgba.size(), 4096u);
    // This compares addresses, not contents: equal data pointers show the icon refers to the
    // compiled pixel array, not to a copy. The 4096 bytes are 32 × 32 pixels × 4 RGBA bytes.
    EXPECT_EQ(icon.rgba.data(), window_icon_pixels().data());
}

TEST(BuildAppContext, GlobalScriptsInOrderReferencedInPlace) {
    const auto& scripts = context().global_scripts;
    ASSERT_EQ(scripts.size(), 7u);
    // Each entry must point into the compiled source of the global script at the same index, so
    // both the order and the in-place reference are checked.
    for (std::size_t i = 0; i < scripts.size(); ++i) EXPECT_EQ(scripts[i].data(), global_scripts()[i].source.data());
}

TEST(BuildAppContext, ManifestsInTheirOrderAndTheResolvedCapability) {
    const framework::CapabilitySet& set = context().capabilities;
    std::vector<std::string> names;
    // The names are collected in the order the manifest set iterates. The expected list is in
    // plain lexicographic order, with "core" before "core:app" and "window-state" last.
    for (const auto& [name, manifest] : set.manifests) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu",
                                                "core:path", "core:resources", "core:tray", "core:webview",
                                                "core:window", "dialog", "fs", "log", "notification", "shell",
                                                "window-state"}));
    // There are 119 allowed entries and no denials. No application manifest was resolved, so every
    // permission comes from the listed plugin manifests.
    EXPECT_EQ(set.resolved.allowed.size(), 119u);
    EXPECT_TRUE(set.resolved.denied.empty());
    EXPECT_FALSE(set.resolved.has_app_manifest);

    // The log part of the host interface exists, but its command is refused.
    const framework::CallerOrigin local{true, "kivo://localhost/hub/index.html"};
    // The same origin and labels get opposite answers for log's command and app's version. The
    // refusal therefore comes from the resolved permissions, not from the caller.
    EXPECT_FALSE(set.check("log", "log", "main", "main", local));
    EXPECT_TRUE(set.check("app", "version", "main", "main", local));
}

TEST(BuildAppContext, OwnsTheAssetProvider) {
    const framework::Context& c = context();
    ASSERT_NE(c.assets, nullptr);
    // The dynamic_cast checks that the provider behind the pointer really is an EmbeddedAssets,
    // not just some provider.
    EXPECT_NE(dynamic_cast<const EmbeddedAssets*>(c.assets.get()), nullptr);
    EXPECT_FALSE(c.assets->get("/hub/index.html"));  // the stand-in table is empty
}

}  // namespace
}  // namespace kivo::context
