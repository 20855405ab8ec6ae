/*
 * Serves a fixed set of in-memory files with cache validators. LoadStaticFile reads a file whole,
 * with a size check, and records a content-based ETag and the modification time in HTTP date form.
 * The module matches a request path to one file by exact name, allows only GET and HEAD, and
 * answers 304 when the client's validator matches. Otherwise it writes the stored body with an
 * explicit length.
 */
#include "Web.HttpServer.StaticFiles.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>

#include "Base.Text.h"
#include "Web.Metrics.h"

namespace Web {

namespace {

// FNV-1a over the bytes, with the length: changes whenever the content does.
std::string StrongETag(std::string_view bytes) {
    // FNV-1a starts from the 64-bit offset basis and multiplies by the FNV prime after each byte.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    char text[48];
    // The tag is the quoted hash in 16 hex digits, a dash, then the length in hex: a 300-byte file
    // ends in "-12c".
    std::snprintf(text, sizeof text, "\"%016llx-%zx\"", static_cast<unsigned long long>(hash), bytes.size());
    return text;
}

std::string HttpDate(std::time_t time) {
    std::tm tm{};
    // Converts to UTC, as HTTP dates are given in GMT.
    gmtime_r(&time, &tm);
    char text[64];
    const size_t length = std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return std::string(text, length);
}

// If-None-Match: "*" or a list of tags, any of which may be weak ("W/"); matching is weak.
bool ETagListed(std::string_view header, std::string_view etag) {
    while (!header.empty()) {
        const size_t comma = header.find(',');
        std::string_view tag = Base::Trim(header.substr(0, comma));
        // Weak comparison: a "W/" prefix is dropped, so a weak tag still matches the stored strong
        // one.
        if (tag.starts_with("W/")) tag.remove_prefix(2);
        if (tag == "*" || tag == etag) return true;
        // The last tag has no comma after it.
        if (comma == std::string_view::npos) break;
        header.remove_prefix(comma + 1);
    }
    return false;
}

}  // namespace

TStaticFile LoadStaticFile(const std::string& folder, std::string name, std::string contentType, size_t maxSize) {
    const std::string path = folder + "/" + name;
    struct stat info {};
    // A missing path and a directory or other non-regular entry both give the same error.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        throw EStaticFileError(Base::Format("Cannot read file \"%s\"", {path}));
    }
    // Checked before any allocation, so an oversized file is never read into memory.
    if (static_cast<uint64_t>(info.st_size) > maxSize) {
        throw EStaticFileError(Base::Format("File \"%s\" is larger than %s bytes", {path, std::to_string(maxSize)}));
    }
    std::ifstream in(path, std::ios::binary);
    std::string body(static_cast<size_t>(info.st_size), '\0');
    // A short read and leftover bytes, for a file that changed size after stat, both count as
    // failure.
    if (!in.read(body.data(), static_cast<std::streamsize>(body.size())) ||
        in.peek() != std::char_traits<char>::eof()) {
        throw EStaticFileError(Base::Format("Cannot read file \"%s\"", {path}));
    }
    // The ETag is computed afterwards from the body already moved into the struct.
    TStaticFile file{std::move(name), std::move(contentType), std::move(body), {}, HttpDate(info.st_mtime)};
    file.ETag = StrongETag(file.Body);
    return file;
}

TStaticFilesModule::TStaticFilesModule(std::string_view baseUrl, std::vector<TStaticFile> files, int maxAgeSeconds)
    : THttpServerModule(baseUrl),
      FFiles(std::move(files)),
      FCacheControl("public, max-age=" + std::to_string(maxAgeSeconds)) {}

const TStaticFile* TStaticFilesModule::Find(const TUri& uri) const {
    const std::vector<std::string> segments = GetRelativeSegments(uri);
    // Exactly one segment must follow the base path; deeper or empty paths miss.
    if (segments.size() != 1) return nullptr;
    const std::string& sent = uri.OriginalPath();
    for (const TStaticFile& file : FFiles) {
        // The path as sent must be the base path and the name itself: no escapes, no empty
        // or dot segments, no trailing slash.
        if (segments[0] == file.Name && sent.ends_with("/" + file.Name) &&
            sent.size() == BaseUri().OriginalPath().size() + file.Name.size()) {
            // Points into FFiles, valid as long as the module and its vector are unchanged.
            return &file;
        }
    }
    return nullptr;
}

void TStaticFilesModule::ProcessRequest(THttpServerContext& context) {
    // The files this server serves are those of its API page.
    MarkResourceKind(TResourceKind::Page);
    THttpServerResponse& response = context.Response();
    const THttpServerRequest& request = context.Request();
    const TStaticFile* file = Find(request.Uri());
    if (file == nullptr) {
        // Sets only the status and returns; no body or headers are written here.
        response.SetStatusCode(404);
        return;
    }
    const THttpMethod method = request.MethodType();
    if (method != THttpMethod::Get && method != THttpMethod::Head) {
        response.Headers().SetValue("allow", "GET, HEAD");
        response.SetStatusCode(405);
        return;
    }
    response.Headers().SetValue("etag", file->ETag);
    response.Headers().SetValue("last-modified", file->LastModified);
    response.Headers().SetValue("cache-control", FCacheControl);
    std::string condition;
    // If-None-Match decides alone when present. If-Modified-Since is only compared as text with
    // the stored date, not parsed or ordered.
    const bool current =
        request.Headers().GetIfExists("if-none-match", condition)
            ? ETagListed(condition, file->ETag)
            : request.Headers().GetIfExists("if-modified-since", condition) && condition == file->LastModified;
    if (current) {
        // The 304 still carries the ETag, Last-Modified and Cache-Control headers set above.
        response.SetStatusCode(304);
        return;
    }
    response.SetStatusCode(200);
    response.SetContentType(file->ContentType);
    // Set before the write, so the headers sent on the first write carry a length instead of
    // chunked framing.
    response.SetContentLength(static_cast<int64_t>(file->Body.size()));
    // The transport leaves the body out of a HEAD answer and keeps the length.
    response.Content().WriteBuffer(file->Body);
}

}  // namespace Web
