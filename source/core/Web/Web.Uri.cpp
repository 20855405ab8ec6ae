/*
 * Splits URI text into scheme, user info, host, port, path, query and fragment by slicing a
 * string_view from the front. Each part is kept both as written and percent-decoded, and the path
 * is also split into decoded segments. Authority rebuilds the host part from these fields.
 * TUriSegmentStack walks a segment list with a cursor, for callers that consume a path one piece
 * at a time.
 */
#include "Web.Uri.h"

#include <algorithm>
#include <limits>

#include "Base.Text.h"
#include "Web.Utils.h"

namespace Web {

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

size_t LeadingLetters(std::string_view text) {
    size_t n = 0;
    while (n < text.size() && IsLetter(text[n])) {
        ++n;
    }
    return n;
}

// Removes and returns the first `count` characters of `text`.
std::string_view TakeFront(std::string_view& text, size_t count) {
    const std::string_view front = text.substr(0, count);
    text.remove_prefix(front.size());
    return front;
}

// Splits "host[:port]" at the port's colon. A bracketed IPv6 literal keeps its own colons.
void SplitHostPort(std::string_view hostPort, std::string_view& host, std::string_view& port) {
    size_t colon = hostPort.find(':');
    // For "[::1]:8080" the search restarts after "]" and finds the port's colon. "[::1" without
    // "]" has no port at all.
    if (hostPort.starts_with('[')) {
        const size_t close = hostPort.find(']');
        colon = close == std::string_view::npos ? std::string_view::npos : hostPort.find(':', close);
    }
    if (colon == std::string_view::npos) {
        host = hostPort;
        // "0" means no port was given; the constructor then substitutes the scheme's default.
        port = "0";
    } else {
        host = hostPort.substr(0, colon);
        port = hostPort.substr(colon + 1);
    }
}

int DefaultPort(const std::string& scheme) {
    // An empty scheme counts as http; any scheme other than http or https gets 0.
    if (scheme.empty() || scheme == "http") return 80;
    if (scheme == "https") return 443;
    return 0;
}

}  // namespace

TUri::TUri(std::string_view uri) : FUri(uri) {
    std::string_view s = uri;

    const size_t letters = LeadingLetters(s);
    if (letters > 0 && s.substr(letters).starts_with("://")) {
        FScheme = Base::LowerCase(s.substr(0, letters));
        s.remove_prefix(letters + 3);
    }

    // Whatever precedes the first "/", "?" or "#" is taken as the authority, even without a
    // scheme. So "/a" has an empty host, but "a/b" has host "a".
    std::string_view authority = TakeFront(s, Base::FindFirstOf(s, "/?#"));
    const size_t at = authority.find('@');
    if (at != std::string_view::npos) {
        FUserInfo = authority.substr(0, at);
        authority.remove_prefix(at + 1);
    }
    std::string_view host, portText;
    SplitHostPort(authority, host, portText);
    FHost = host;

    FOriginalPath = s.starts_with('/') ? std::string(TakeFront(s, Base::FindFirstOf(s, "?#"))) : "/";
    if (s.starts_with('?')) {
        FOriginalQuery = TakeFront(s, s.find('#'));
    }
    FOriginalFragment = s;

    std::string_view rest = std::string_view(FOriginalPath).substr(1);
    // One allocation for the segments rather than one per doubling, as this runs for every request.
    FSegments.reserve(std::count(rest.begin(), rest.end(), '/') + 1);
    // Empty segments are dropped, so "/a//b/" gives "a" and "b". Each segment is decoded after
    // splitting, so an encoded "%2F" stays inside its segment.
    while (!rest.empty()) {
        const std::string_view piece = TakeFront(rest, rest.find('/'));
        if (!piece.empty()) {
            FSegments.push_back(TWebUtils::PercentDecode(piece));
        }
        if (!rest.empty()) {
            rest.remove_prefix(1);
        }
    }

    const int64_t port = TWebUtils::StrToInt64Def(portText, 0);
    FPort = (port > 0 && port <= std::numeric_limits<int>::max()) ? static_cast<int>(port) : 0;
    if (FPort == 0) {
        FPort = DefaultPort(FScheme);
    }

    FPath = TWebUtils::PercentDecode(FOriginalPath);
    FQuery = TWebUtils::PercentDecode(FOriginalQuery);
    FFragment = TWebUtils::PercentDecode(FOriginalFragment);
}

bool TUri::HasScheme(std::string_view text) {
    const size_t letters = LeadingLetters(text);
    return letters > 0 && text.substr(letters).starts_with("://");
}

std::string TUri::PercentEncode(std::string_view text) { return TWebUtils::PercentEncode(text); }

std::string TUri::PercentDecode(std::string_view text) { return TWebUtils::PercentDecode(text); }

std::string TUri::Authority() const {
    std::string out = FUserInfo.empty() ? FHost : FUserInfo + "@" + FHost;
    // A port the scheme would choose anyway is left out: https on 443 gives "h", on 8443 gives
    // "h:8443". Port 0 is also left out.
    const bool defaultPort =
        FPort == 0 || (FPort == 80 && (FScheme.empty() || FScheme == "http")) || (FPort == 443 && FScheme == "https");
    if (!defaultPort) {
        out += ":" + std::to_string(FPort);
    }
    return out;
}

std::string TUriSegmentStack::Peek(int offset) const {
    const int index = FCurrent + offset;
    // A negative offset reaches segments already consumed; any index outside the list gives an
    // empty string.
    return (index >= 0 && index < static_cast<int>(FSegments.size())) ? FSegments[index] : std::string();
}

std::string TUriSegmentStack::Pop() {
    std::string segment = Peek(0);
    // The cursor advances even past the end, so Count can drop below zero and each extra Pop
    // returns empty.
    ++FCurrent;
    return segment;
}

void TUriSegmentStack::Push() {
    if (FCurrent > 0) {
        --FCurrent;
    }
}

std::string TUriSegmentStack::ToString() const {
    std::string out;
    for (size_t i = 0; i < FSegments.size(); ++i) {
        if (i > 0) {
            out += '/';
        }
        out += FSegments[i];
    }
    return out;
}

}  // namespace Web
