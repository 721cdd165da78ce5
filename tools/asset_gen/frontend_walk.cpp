#include "frontend_walk.hpp"

#include <algorithm>
#include <system_error>

namespace kivo::tools {

namespace fs = std::filesystem;

framework::Result<FrontendListing> walk_frontend(const fs::path& root) {
    std::error_code ec;
    const std::string shown = root.string();
    if (!fs::is_directory(root, ec)) {
        return framework::fail("frontend", "front-end folder " + shown + " does not exist or is not a folder");
    }
    FrontendListing listing;
    listing.folders.push_back(root);
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
    if (ec) return framework::fail("frontend", "cannot read front-end folder " + shown + ": " + ec.message());
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::directory_entry& entry = *it;
        if (entry.is_directory(ec)) {
            listing.folders.push_back(entry.path());
            continue;
        }
        if (!entry.is_regular_file(ec)) continue;
        FrontendFile file;
        file.path = entry.path();
        file.key = "/" + entry.path().lexically_relative(root).generic_string();
        file.size = entry.file_size(ec);
        if (ec) break;
        listing.files.push_back(std::move(file));
    }
    if (ec) return framework::fail("frontend", "cannot read front-end folder " + shown + ": " + ec.message());
    if (listing.files.empty()) {
        return framework::fail("frontend", "front-end folder " + shown + " holds no files");
    }
    std::sort(listing.files.begin(), listing.files.end(),
              [](const FrontendFile& a, const FrontendFile& b) { return a.key < b.key; });
    std::sort(listing.folders.begin(), listing.folders.end());
    return listing;
}

}  // namespace kivo::tools
