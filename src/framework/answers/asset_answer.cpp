/*
 * Answers a GET for a local file in stages: caller origin, URL to path, scope check, open, type
 * detection, then byte-range planning. The open descriptor itself becomes the body as a FileSlice,
 * positioned or bounded by the range plan. The file is therefore read here only for the first
 * bytes that choose its type.
 */
#include "framework/answers/asset_answer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>

#include "framework/answers/asset_protocol.hpp"
#include "framework/access/caller_origin.hpp"
#include "framework/storage/file_io.hpp"
#include "framework/answers/local_content_type.hpp"

namespace kivo::framework {
namespace {

// A request for a local file from a page of another origin is refused before the file is
// touched. The engine sets Origin on cross-origin fetches and Referer on subresource loads;
// page scripts can forge neither.
bool from_foreign_page(const AssetCaller& caller, std::string_view app_origin) {
    const auto origin = caller_origin(caller.origin_header, caller.referer_header);
    // A present origin that differs from the application origin is refused at once, "null"
    // included.
    if (origin && *origin != app_origin) return true;
    const std::string app_prefix = std::string(app_origin) + "/";
    return !caller.top_url || !caller.top_url->starts_with(app_prefix);
}

}  // namespace

GetAnswer answer_asset_get(const AssetGet& get, std::string_view app_origin, const AssetPathCheck& allowed) {
    if (from_foreign_page(get.caller, app_origin)) return text_answer(403, "forbidden", false, app_origin);
    const auto path = asset_path_from_url(get.url);
    if (!path) return text_answer(400, path.error().message, true, app_origin);
    if (!allowed(*path)) return text_answer(403, "forbidden path: " + *path, true, app_origin);

    // Opened without waiting: a FIFO with no writer would hold the window until one came.
    auto opened = open_regular_fd(*path, O_RDONLY);
    if (!opened) {
        const int err = opened.error();
        // These two errors are answered as a non-file. Every other error except ENOENT becomes
        // 403.
        if (err == EISDIR || err == EINVAL) return text_answer(404, "not a file: " + *path, true, app_origin);
        return text_answer(err == ENOENT ? 404 : 403, os_error_text(err), true, app_origin);
    }
    UniqueFd fd = std::move(*opened);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return text_answer(500, os_error_text(errno), true, app_origin);
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    std::uint8_t head[local_sniff_bytes];
    // pread reads at offset 0 without moving the file position, and a failed or empty read gives
    // an empty sample.
    const ssize_t got = ::pread(fd.get(), head, sizeof head, 0);
    const std::string type = local_content_type(*path, std::span<const std::uint8_t>(head, got > 0 ? size_t(got) : 0));

    ByteRangePlan plan = plan_byte_range(get.range, size);
    GetAnswer answer;
    answer.status = plan.status;
    answer.headers = {{"Access-Control-Allow-Origin", std::string(app_origin)},
                      {"Access-Control-Expose-Headers", "Content-Range, Accept-Ranges"},
                      {"Accept-Ranges", "bytes"}};
    // An unsatisfiable range answers with an empty body, yet keeps the Content-Range from the
    // plan.
    if (plan.status == 416) {
        answer.content_type = "text/plain";
        answer.headers.emplace_back("Content-Range", plan.content_range);
        answer.headers.emplace_back("Content-Type", answer.content_type);
        answer.body = std::vector<std::uint8_t>{};
        return answer;
    }
    answer.content_type = type;
    FileSlice slice;
    slice.offset = plan.start;
    slice.length = plan.length;
    // Example: for size 100, a plan with start 90 and length 10 reaches the end, so to_end is set
    // and the length stays as it is.
    slice.to_end = plan.start + plan.length >= size;
    // Example: a 104857600-byte file asked for 50000000 bytes from 0 is cut to 16777216 bytes, and
    // its Content-Range becomes "bytes 0-16777215/104857600".
    if (!slice.to_end && plan.length > max_bounded_range) {
        slice.length = max_bounded_range;
        plan.content_range = "bytes " + std::to_string(plan.start) + "-" +
                             std::to_string(plan.start + slice.length - 1) + "/" + std::to_string(size);
    }
    if (!plan.content_range.empty()) answer.headers.emplace_back("Content-Range", plan.content_range);
    answer.headers.emplace_back("Content-Type", answer.content_type);
    // Only a slice that runs to the end is positioned here, and the seek is skipped at offset 0.
    if (slice.to_end && plan.start > 0 && ::lseek(fd.get(), static_cast<off_t>(plan.start), SEEK_SET) < 0) {
        return text_answer(500, os_error_text(errno), true, app_origin);
    }
    slice.fd = std::move(fd);
    answer.body = std::move(slice);
    return answer;
}

}  // namespace kivo::framework
