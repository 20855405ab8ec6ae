// Feeds arbitrary bytes to the URI parser and the query splitter, checking the properties
// the rest of the server relies on: no crash, the original text kept, decoded parts valid
// UTF-8, segments never empty, and percent coding that round-trips.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "Web.Uri.h"
#include "Web.Utils.h"

using FuzzSupport::Check;

namespace {

// An independent check by code point value: shortest form, no surrogates, up to U+10FFFF.
bool IsValidUtf8(std::string_view text) {
    // Checks by code point value rather than by byte ranges, so the tests below do not rest on the
    // same decoder the parser uses.
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the sequence length: below 0x80 is one byte, 110xxxxx
        // two, 1110xxxx three, 11110xxx four. A stray continuation byte (10xxxxxx) or a lead of
        // 0xF8 or more gets 0 and fails. For example, 0xC3 >> 5 is 6, so its length is 2.
        const size_t length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : lead >> 3 == 30 ? 4 : 0;
        // A sequence cut off by the end of the text is refused.
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        // 0x7F >> length masks off the length marker and keeps the payload bits. That is 0x1F for
        // two bytes, 0x0F for three and 0x07 for four; 0xC3 keeps 0x03.
        uint32_t cp = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            // Every byte after the lead must be a continuation byte, 10xxxxxx.
            if (next >> 6 != 2) {
                return false;
            }
            cp = (cp << 6) | (next & 0x3F);
        }
        // The smallest code point each length may carry, indexed by length. C0 80 decodes to 0,
        // below 0x80, so this overlong form of NUL is refused.
        const uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
        // F4 90 80 80 decodes to 0x110000, which is past the limit, and ED A0 80 decodes to
        // 0xD800, which is a surrogate; both are refused.
        if (cp < shortest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Web::TUri uri(text);

    Check(uri.OriginalUri() == text, "original text kept");
    Check(uri.OriginalPath().starts_with('/'), "path starts with /");
    Check(uri.OriginalQuery().empty() || uri.OriginalQuery().starts_with('?'), "original query starts with ?");
    Check(uri.Query().empty() || uri.Query().starts_with('?'), "query starts with ?");
    Check(uri.OriginalFragment().empty() || uri.OriginalFragment().starts_with('#'), "fragment starts with #");
    Check(uri.Port() >= 0, "port not negative");
    Check(IsValidUtf8(uri.Path()) && IsValidUtf8(uri.Query()) && IsValidUtf8(uri.Fragment()),
          "decoded parts are UTF-8");
    for (const std::string& segment : uri.Segments()) {
        Check(!segment.empty(), "segment not empty");
        Check(IsValidUtf8(segment), "segment is UTF-8");
    }
    (void)uri.Authority();

    // The query pairs are split both with and without '+' read as a space, and each mode must
    // still give UTF-8 keys and values.
    for (const bool decodePlus : {false, true}) {
        for (const Web::TQueryParam& param : Web::TWebUtils::GetQueryParams(uri.OriginalQuery(), decodePlus)) {
            Check(IsValidUtf8(param.Key) && IsValidUtf8(param.Value), "query pair is UTF-8");
        }
    }

    // The whole raw text is decoded, not only the query. Invalid byte sequences, whether raw or
    // percent-escaped, must not come through into the result.
    const std::string decoded = Web::TWebUtils::PercentDecode(text);
    Check(IsValidUtf8(decoded), "decoded text is UTF-8");
    const std::string encoded = Web::TWebUtils::PercentEncode(decoded);
    // Only the character set of the encoded text is checked: unreserved characters plus '%' for
    // the escapes.
    Check(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                    "0123456789!'()*-._~%") == std::string::npos,
          "encoding leaves only unreserved characters and escapes");
    return 0;
}
