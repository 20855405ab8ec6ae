#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Web {

// A parsed absolute or relative URI. Parsing never fails: any text yields a URI whose
// malformed parts are empty or default. Immutable; copy it to clone it.
class TUri {
public:
    explicit TUri(std::string_view uri);

    // True when `text` starts with one or more letters followed by "://".
    static bool HasScheme(std::string_view text);
    static std::string PercentEncode(std::string_view text);
    static std::string PercentDecode(std::string_view text);

    const std::string& Scheme() const { return FScheme; }
    const std::string& UserInfo() const { return FUserInfo; }
    const std::string& Host() const { return FHost; }
    int Port() const { return FPort; }
    const std::string& OriginalPath() const { return FOriginalPath; }
    const std::string& Path() const { return FPath; }
    const std::string& OriginalQuery() const { return FOriginalQuery; }
    const std::string& Query() const { return FQuery; }
    const std::string& OriginalFragment() const { return FOriginalFragment; }
    const std::string& Fragment() const { return FFragment; }
    const std::string& OriginalUri() const { return FUri; }
    const std::vector<std::string>& Segments() const { return FSegments; }
    // [user info "@"] host [":" port], the port left out when it is the scheme's default.
    std::string Authority() const;

private:
    std::string FScheme;
    std::string FUserInfo;
    std::string FHost;
    int FPort = 0;
    std::string FOriginalPath;
    std::string FPath;
    std::string FOriginalQuery;
    std::string FQuery;
    std::string FOriginalFragment;
    std::string FFragment;
    std::string FUri;
    std::vector<std::string> FSegments;
};

// A cursor over path segments for parsers that consume a path one segment at a time.
class TUriSegmentStack {
public:
    explicit TUriSegmentStack(std::vector<std::string> segments) : FSegments(std::move(segments)) {}

    // Segments not yet consumed.
    int Count() const { return static_cast<int>(FSegments.size()) - FCurrent; }
    // The segment `offset` places after the next one, empty past either end.
    std::string Peek(int offset = 0) const;
    std::string Pop();
    // Gives back the last consumed segment; never moves before the first.
    void Push();
    // All segments, consumed or not, joined by "/".
    std::string ToString() const;

private:
    std::vector<std::string> FSegments;
    int FCurrent = 0;
};

}  // namespace Web
