#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Base.DateTime.h"
#include "Base.Value.h"

namespace Ostrel {

// A part format such as "[Value: {%s}]": literal text around one placeholder "{%kind}",
// where a date-time placeholder may carry a quoted pattern ("{%dt'%H:%M'}"). Split once when
// the format is set, so that writing an entry only joins strings.
struct TOstrelPartFormat {
    std::string Prefix;
    std::string Kind;     // "s", "dt", "bt"; empty when the format has no placeholder
    std::string Pattern;  // the quoted pattern of the placeholder, without its quotes
    std::string Suffix;

    static TOstrelPartFormat Parse(std::string_view format);
    // The format with `text` in place of its placeholder, appended to `out`.
    void AppendTo(std::string& out, std::string_view text) const;
};

// Local date and time as "2024-05-17 14:03:09.250"; with a pattern, as strftime writes it.
std::string FormatDateTime(const Base::TDateTime& value, std::string_view pattern = {});
// The local date and time now, written the same way.
std::string FormatNow(std::string_view pattern = {});
// A byte count as people read it: "512 B", "1.50 KB", "12.25 MB".
std::string FormatBytes(uint64_t bytes);

// The text of a logged value and the name of its type ("string" for text); both empty for
// an empty value.
std::string ValueText(const Base::TValue& value);
std::string ValueTypeName(const Base::TValue& value);

// Drops markup from a line: "<BR>", "<HR>" and "<BR/>" become line breaks, every other
// "<...>" goes, and a "<" or ">" with a blank on each side stays as a comparison sign.
// A line without markup is given back as it is, without a copy.
std::string StripTags(std::string text);

// Follows every line break inside one entry with a tab, so that text a client chose (a URL
// with "<BR>" in it, say) can never start a line that reads like an entry of its own.
std::string IndentContinuationLines(std::string text);

// This process's resident memory in bytes, 0 when it cannot be read.
uint64_t ResidentMemory();

}  // namespace Ostrel
