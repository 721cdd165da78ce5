#include "frontend_walk.hpp"

#include <algorithm>
#include <cerrno>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <utility>

namespace kivo::tools {

namespace fs = std::filesystem;

namespace {

// A folder by what it is on disk, however it was reached.
using FolderId = std::pair<dev_t, ino_t>;

class Walk {
public:
    Walk(const fs::path& root, FrontendListing& listing) : root_(root), listing_(listing) {}

    // The files and folders below `folder`. `open` holds the folders from the root down to this
    // one: a link that leads back into one of them would make the walk endless.
    framework::Result<void> folder(const fs::path& folder, std::set<FolderId>& open) {
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
            const fs::path path = it->path();
            // Links are followed, to folders as to files: the table holds what the pages would
            // be served from the folder itself.
            struct stat st {};
            if (::stat(path.c_str(), &st) != 0) {
                if (errno == ELOOP) return fail_link(path, "loops");
                continue;  // a link to nothing: there is no file to serve
            }
            if (S_ISDIR(st.st_mode)) {
                const FolderId id{st.st_dev, st.st_ino};
                if (open.contains(id)) return fail_link(path, "leads back into a folder that contains it");
                listing_.folders.push_back(path);
                open.insert(id);
                auto below = this->folder(path, open);
                open.erase(id);
                if (!below) return below;
                continue;
            }
            if (!S_ISREG(st.st_mode)) continue;
            listing_.files.push_back({"/" + path.lexically_relative(root_).generic_string(), path,
                                      static_cast<std::uint64_t>(st.st_size)});
        }
        if (ec) return framework::fail("frontend", "cannot read front-end folder " + root_.string() + ": " + ec.message());
        return {};
    }

private:
    std::unexpected<framework::Error> fail_link(const fs::path& link, const char* what) const {
        return framework::fail("frontend",
                               "front-end folder " + root_.string() + ": the symbolic link " + link.string() + " " + what);
    }

    const fs::path& root_;
    FrontendListing& listing_;
};

}  // namespace

framework::Result<FrontendListing> walk_frontend(const fs::path& root) {
    std::error_code ec;
    const std::string shown = root.string();
    struct stat st {};
    if (!fs::is_directory(root, ec) || ::stat(root.c_str(), &st) != 0) {
        return framework::fail("frontend", "front-end folder " + shown + " does not exist or is not a folder");
    }
    FrontendListing listing;
    listing.folders.push_back(root);
    std::set<FolderId> open{{st.st_dev, st.st_ino}};
    if (auto walked = Walk(root, listing).folder(root, open); !walked) return std::unexpected(walked.error());
    if (listing.files.empty()) {
        return framework::fail("frontend", "front-end folder " + shown + " holds no files");
    }
    std::sort(listing.files.begin(), listing.files.end(),
              [](const FrontendFile& a, const FrontendFile& b) { return a.key < b.key; });
    std::sort(listing.folders.begin(), listing.folders.end());
    return listing;
}

}  // namespace kivo::tools
