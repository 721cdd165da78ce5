#include "framework/answers/local_content_type.hpp"

#include <memory>

#include <gio/gio.h>

namespace kivo::framework {
namespace {

struct GFreeDeleter {
    void operator()(gchar* p) const { g_free(p); }
};
using GText = std::unique_ptr<gchar, GFreeDeleter>;

}  // namespace

std::string local_content_type(std::string_view path, std::span<const std::uint8_t> head) {
    // The name alone, without its folders: a folder named "x.html" says nothing of its files.
    const std::size_t slash = path.rfind('/');
    const std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
    if (head.size() > local_sniff_bytes) head = head.first(local_sniff_bytes);
    gboolean uncertain = FALSE;
    GText guessed(g_content_type_guess(name.empty() ? nullptr : name.c_str(), head.empty() ? nullptr : head.data(),
                                       head.size(), &uncertain));
    // Content types are MIME types on this platform; the conversion is there for the few that
    // are not (and says nothing for those that have none).
    GText mime(guessed ? g_content_type_get_mime_type(guessed.get()) : nullptr);
    if (!mime || !*mime) return "application/octet-stream";
    return mime.get();
}

}  // namespace kivo::framework
