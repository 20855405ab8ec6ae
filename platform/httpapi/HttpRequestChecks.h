#pragma once

// What the listener checks of a request before the parser and the queue see it: the
// protocol version of the request line, the Host value and how the body is framed.

#include <boost/beast/http/fields.hpp>

#include <cstddef>
#include <string_view>

#include "BlockRecycler.h"

namespace Platform::HttpSys {

// A request's header: parsed on the I/O side and freed by the worker that answers it.
using Fields = boost::beast::http::basic_fields<RecyclingAllocator<char>>;

// The version of a request line (without its line feed).
class RequestLine {
public:
    explicit RequestLine(std::string_view line);

    // HTTP/0.x, or HTTP/2.0 and later: answered with 505.
    bool Unsupported() const { return FUnsupported; }
    // The version the request is served as: HTTP/1.1 for every later HTTP/1 minor version.
    std::string_view Served() const { return FServed; }
    // Whether the line's version is written differently from the one it is served as;
    // where it starts in the line, and how many bytes longer it is.
    bool Rewrite() const { return FRewrite; }
    std::size_t VersionAt() const { return FVersionAt; }
    std::size_t Surplus() const { return FSurplus; }

private:
    bool FUnsupported = false;
    bool FRewrite = false;
    std::string_view FServed;
    std::size_t FVersionAt = 0;
    std::size_t FSurplus = 0;
};

// The host is pasted in front of the target to make the URL a module sees, so it must not
// be able to end the authority early: no "/", "?", "#", "@", blanks or controls.
bool ValidHost(std::string_view host);

// 0 when the body's length is known; 400 when it cannot be told (a transfer coding that
// does not end in chunked, chunked twice, or a coding beside a length); 501 for codings
// under chunked that the listener does not decode.
int FramingProblem(const Fields& header);

}  // namespace Platform::HttpSys
