/*
 * Implements the request side of the server: a forward-only body stream that counts what it has
 * read, and the request object the listener fills. The request parses its URI only when it is
 * first asked for, maps the method text to an enum and derives version numbers from the protocol
 * text. Content reads the whole body from the content stream once, sized by the announced length
 * when there is one, and keeps it for later calls.
 */
#include "Web.HttpServer.Request.h"

#include <algorithm>
#include <utility>

#include "Web.Utils.h"

namespace Web {

namespace {

// Without an announced length the body buffer starts at this size.
constexpr size_t kUnknownLengthStart = 4096;
// An announced length is allocated up front only up to this size; beyond it the buffer
// grows with the bytes that really arrive, so a false header cannot reserve gigabytes.
constexpr size_t kTrustedLength = 1 << 20;

}  // namespace

size_t THttpRequestStream::Read(void* buffer, size_t count) {
    if (count == 0) {
        return 0;
    }
    const size_t read = ReadData(buffer, count);
    // Counted so that Size can still report the body length when no length was announced.
    FStreamSize += static_cast<int64_t>(read);
    return read;
}

int64_t THttpRequestStream::Seek(int64_t offset, Base::TSeekOrigin origin) {
    return Base::ForwardOnlySeek(FStreamSize, offset, origin, "Http request stream cannot change position.");
}

int64_t THttpRequestStream::Size() {
    const int64_t length = GetContentLength();
    // With no announced length, this is only the bytes read so far, so it grows while the body is
    // read.
    return length == -1 ? FStreamSize : length;
}

void THttpServerRequest::SetRawUri(std::string rawUri) {
    FRawUri = std::move(rawUri);
    // Dropping the parsed form makes the next Uri call parse the new text instead of returning the
    // old result.
    FUri.reset();
}

const TUri& THttpServerRequest::Uri() const {
    if (!FUri) {
        FUri.emplace(FRawUri);
    }
    return *FUri;
}

THttpMethod THttpServerRequest::MethodType() const {
    static constexpr std::pair<std::string_view, THttpMethod> kMethods[] = {
        {"GET", THttpMethod::Get},         {"POST", THttpMethod::Post}, {"PUT", THttpMethod::Put},
        {"DELETE", THttpMethod::Delete},   {"HEAD", THttpMethod::Head}, {"PATCH", THttpMethod::Patch},
        {"OPTIONS", THttpMethod::Options},
    };
    for (const auto& [text, method] : kMethods) {
        if (FMethod == text) {
            return method;
        }
    }
    return THttpMethod::Other;
}

int THttpServerRequest::MajorVersion() const { return (FProtocol == "HTTP/1.1" || FProtocol == "HTTP/1.0") ? 1 : -1; }

int THttpServerRequest::MinorVersion() const {
    if (FProtocol == "HTTP/1.1") return 1;
    if (FProtocol == "HTTP/1.0") return 0;
    return -1;
}

int64_t THttpServerRequest::ContentLength() const {
    const std::string* value = FHeaders.ValueOf("content-length");
    return value ? TWebUtils::StrToInt64Def(*value, -1) : -1;
}

const Base::TBytes& THttpServerRequest::Content() {
    if (FContentLoaded) {
        return FContent;
    }
    FContentLoaded = true;
    const int64_t length = ContentLength();
    // FContentLoaded is already true here, so a body that is empty or has no stream is never
    // retried and stays empty.
    if (length == 0 || !FContentStream) {
        return FContent;
    }
    const size_t limit = length < 0 ? SIZE_MAX : static_cast<size_t>(length);
    // For an announced 10,000,000 bytes the buffer starts at 1 MiB and doubles to 2, 4 and 8 MiB,
    // then is capped at 10,000,000. With no length it starts at 4096 and doubles until the stream
    // returns 0.
    FContent.resize(length < 0 ? kUnknownLengthStart : std::min(limit, kTrustedLength));
    size_t filled = 0;
    while (filled < limit) {
        if (filled == FContent.size()) {
            // Doubling keeps a large body from being copied once per few kilobytes.
            FContent.resize(std::min(limit, 2 * filled));
        }
        const size_t read = FContentStream->Read(FContent.data() + filled, FContent.size() - filled);
        if (read == 0) {
            break;
        }
        filled += read;
    }
    // Trims to what arrived, so a body that ends early is shorter than its header announced.
    FContent.resize(filled);
    return FContent;
}

std::string THttpServerRequest::RemoteIp() const { return FExtraInfo ? FExtraInfo->RemoteIp() : std::string(); }

}  // namespace Web
