/*
 * Helpers behind the text logger's lines. They split part formats into prefix, placeholder and
 * suffix, write timestamps and byte counts, and turn logged values into text and type names. They
 * also strip markup, indent continuation lines and read resident memory. FormatLine calls them in
 * one pass per entry, finishing with StripTags and then IndentContinuationLines.
 */
#include "OstrelLoggingUtils.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <type_traits>

#include "Base.Rtti.h"
#include "Base.Text.h"

namespace Ostrel {
namespace {

constexpr std::string_view kPlaceholderStart = "{%";
constexpr std::string_view kBreakTags[] = {"<BR>", "<HR>", "<BR/>"};

// Each search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again: " < " becomes " &lt; " once.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// The length of the line-break tag at `at`, 0 when none starts there.
size_t BreakTagAt(std::string_view text, size_t at) {
    for (const std::string_view tag : kBreakTags) {
        // A tag that would run past the end yields a shorter substring and so does not match.
        if (Base::SameText(text.substr(at, tag.size()), tag)) {
            return tag.size();
        }
    }
    return 0;
}

std::string ReplaceBreakTags(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a '<' can start a tag, so the lookup is skipped for every other character.
        const size_t tag = text[i] == '<' ? BreakTagAt(text, i) : 0;
        if (tag == 0) {
            out += text[i];
        } else {
            out += "\r\n";
            // Together with the loop's ++i, this skips the whole tag: "a<BR>b" gives "a", CR LF,
            // "b".
            i += tag - 1;
        }
    }
    return out;
}

// Writes `value` as `width` decimal digits, zero-padded, at `out`.
char* PutDigits(char* out, int value, int width) {
    // Fills from the right and drops digits beyond `width`: 12345 at width 4 gives "2345", and 7
    // at width 3 gives "007".
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

// "2024-05-17 14:03:09.250", written by hand: it is on every log line.
std::string FormatParts(const std::tm& parts, int millisecond, std::string_view pattern) {
    char text[128];
    if (!pattern.empty()) {
        const std::string format(pattern);
        // strftime returns 0 when the result and its terminator do not fit in 128 bytes, and that
        // gives an empty string.
        return std::string(text, std::strftime(text, sizeof text, format.c_str(), &parts));
    }
    char* out = PutDigits(text, parts.tm_year + 1900, 4);
    *out++ = '-';
    out = PutDigits(out, parts.tm_mon + 1, 2);
    *out++ = '-';
    out = PutDigits(out, parts.tm_mday, 2);
    *out++ = ' ';
    out = PutDigits(out, parts.tm_hour, 2);
    *out++ = ':';
    out = PutDigits(out, parts.tm_min, 2);
    *out++ = ':';
    out = PutDigits(out, parts.tm_sec, 2);
    *out++ = '.';
    out = PutDigits(out, millisecond, 3);
    return std::string(text, out);
}

}  // namespace

TOstrelPartFormat TOstrelPartFormat::Parse(std::string_view format) {
    TOstrelPartFormat part;
    const size_t start = format.find(kPlaceholderStart);
    // With no "{%" at all, end is npos too, and the whole format becomes the prefix; the same
    // happens when "{%" has no closing brace.
    const size_t end = start == std::string_view::npos ? start : format.find('}', start);
    if (end == std::string_view::npos) {
        part.Prefix = format;
        return part;
    }
    part.Prefix = format.substr(0, start);
    part.Suffix = format.substr(end + 1);
    // For "[{%dt'%H:%M'}]", start is 1 and end is 12, giving prefix "[", suffix "]" and spec
    // "dt'%H:%M'". The first '}' ends the placeholder, so a pattern cannot contain one.
    std::string_view spec = format.substr(start + kPlaceholderStart.size(), end - start - kPlaceholderStart.size());
    if (const size_t quote = spec.find('\''); quote != std::string_view::npos) {
        const size_t closing = spec.find('\'', quote + 1);
        // In that example the quotes are at 2 and 8 of spec, so the pattern is "%H:%M" and the
        // kind "dt"; an unclosed quote makes the rest of spec the pattern.
        part.Pattern = spec.substr(quote + 1, closing == std::string_view::npos ? closing : closing - quote - 1);
        spec = spec.substr(0, quote);
    }
    part.Kind = spec;
    return part;
}

void TOstrelPartFormat::AppendTo(std::string& out, std::string_view text) const {
    out += Prefix;
    // A format without a placeholder writes only its literal text and drops `text`.
    if (!Kind.empty()) {
        out += text;
    }
    out += Suffix;
}

std::string FormatDateTime(const Base::TDateTime& value, std::string_view pattern) {
    const Base::TDateTimeParts p = value.ToParts();
    std::tm parts{};
    parts.tm_year = p.Year - 1900;
    parts.tm_mon = p.Month - 1;
    parts.tm_mday = p.Day;
    parts.tm_hour = p.Hour;
    parts.tm_min = p.Minute;
    parts.tm_sec = p.Second;
    // Lets the C library work out daylight saving for strftime patterns that show it.
    parts.tm_isdst = -1;
    return FormatParts(parts, p.Millisecond, pattern);
}

std::string FormatNow(std::string_view pattern) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // localtime_r takes a process-wide lock; once per second and thread is enough.
    thread_local time_t cachedSecond = -1;
    thread_local std::tm cachedParts{};
    if (now.tv_sec != cachedSecond) {
        localtime_r(&now.tv_sec, &cachedParts);
        cachedSecond = now.tv_sec;
    }
    // Nanoseconds are truncated to milliseconds: 250999999 ns gives 250.
    return FormatParts(cachedParts, static_cast<int>(now.tv_nsec / 1'000'000), pattern);
}

std::string FormatBytes(uint64_t bytes) {
    constexpr const char* kUnits[] = {"B", "KB", "MB", "GB", "TB"};
    // Below 1024 the count is shown exactly, with no decimals.
    if (bytes < 1024) {
        return std::to_string(bytes) + " B";
    }
    double scaled = static_cast<double>(bytes);
    size_t unit = 0;
    // Divides until the value is below 1024 or the unit is TB: 1536 becomes "1.50 KB", and 2^50
    // bytes stays at "1024.00 TB".
    while (scaled >= 1024 && unit + 1 < std::size(kUnits)) {
        scaled /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2f %s", scaled, kUnits[unit]);
    return text;
}

std::string ValueText(const Base::TValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return {};
            } else if constexpr (std::is_same_v<T, std::string>) {
                return v;
            } else if constexpr (std::is_same_v<T, bool>) {
                return v ? "True" : "False";
            } else if constexpr (std::is_same_v<T, Base::TDateTime>) {
                return FormatDateTime(v);
            } else if constexpr (std::is_same_v<T, Base::TBytes>) {
                // Only the size of raw bytes is shown, for example "(3 bytes)".
                return "(" + std::to_string(v.size()) + " bytes)";
            } else if constexpr (std::is_same_v<T, Base::TObject*>) {
                // A non-null object is named by its dynamic type.
                return v == nullptr ? "(nil)" : "(" + Base::ShortTypeName(typeid(*v)) + ")";
            } else {
                // The remaining alternatives are numbers; to_chars writes integers exactly and
                // floating values in the shortest form that reads back the same.
                char text[32];
                const auto result = std::to_chars(text, text + sizeof text, v);
                return std::string(text, result.ptr);
            }
        },
        static_cast<const Base::TValueVariant&>(value));
}

std::string ValueTypeName(const Base::TValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return {};
            } else {
                return Base::TypeOf<T>().Name;
            }
        },
        static_cast<const Base::TValueVariant&>(value));
}

std::string StripTags(std::string text) {
    if (text.find('<') == std::string::npos) {
        return text;
    }
    std::string work = ReplaceBreakTags(text);
    // Comparison signs with a blank on each side are hidden as entities first, so the tag loop
    // does not take them as the start of a tag.
    ReplaceAll(work, " < ", " &lt; ");
    ReplaceAll(work, " > ", " &gt; ");
    std::string result;
    result.reserve(work.size());
    size_t from = 0;
    for (size_t open = work.find('<'); open != std::string::npos; open = work.find('<', from)) {
        const size_t close = work.find('>', open + 1);
        // A '<' with no '>' after it ends stripping, and everything from the last kept position on
        // is kept, that '<' included.
        if (close == std::string::npos) {
            break;
        }
        // Keeps the text before the tag and skips the tag itself: "a &lt; b <i>x</i>" keeps "a
        // &lt; b " and "x", and after restoring this becomes "a < b x".
        result.append(work, from, open - from);
        from = close + 1;
    }
    result.append(work, from);
    // Comparison signs kept before a tag come back too, not only those after the last one.
    ReplaceAll(result, " &lt; ", " < ");
    ReplaceAll(result, " &gt; ", " > ");
    return result;
}

std::string IndentContinuationLines(std::string text) {
    // Searching from at + 2 passes the '\n' and the inserted tab: "a\r\nb" becomes "a\r\n\tb".
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
        text.insert(at + 1, 1, '\t');
    }
    return text;
}

uint64_t ResidentMemory() {
    std::ifstream statm("/proc/self/statm");
    uint64_t size = 0, resident = 0;
    // statm's second field is the resident size in pages; a missing or unreadable file yields 0.
    if (!(statm >> size >> resident)) {
        return 0;
    }
    // For example, 3000 resident pages of 4096 bytes give 12288000.
    return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace Ostrel
