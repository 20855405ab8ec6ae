#include "FbSql.h"

#include <algorithm>
#include <cctype>

namespace Platform {

namespace {

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

// The position just after a literal, quoted name or comment starting at `i`, or `i` when
// none starts there.
size_t SkipText(std::string_view sql, size_t i) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {
        // A doubled quote inside is an escaped quote: scanning on finds the next one.
        const size_t end = sql.find(c, i + 1);
        return end == std::string_view::npos ? sql.size() : end + 1;
    }
    if (sql.substr(i, 2) == "--") {
        const size_t end = sql.find('\n', i);
        return end == std::string_view::npos ? sql.size() : end + 1;
    }
    if (sql.substr(i, 2) == "/*") {
        const size_t end = sql.find("*/", i + 2);
        return end == std::string_view::npos ? sql.size() : end + 2;
    }
    return i;
}

}  // namespace

TFbSqlText ParseNamedParams(std::string_view sql) {
    TFbSqlText result;
    result.Positional.reserve(sql.size());
    size_t i = 0;
    while (i < sql.size()) {
        const size_t skipped = SkipText(sql, i);
        if (skipped != i) {
            result.Positional.append(sql.substr(i, skipped - i));
            i = skipped;
            continue;
        }
        const char c = sql[i];
        if (c == '?') {
            result.MarkerNames.emplace_back();
            result.Positional += '?';
            ++i;
        } else if (c == ':' && i + 1 < sql.size() && IsNameStart(sql[i + 1])) {
            size_t end = i + 1;
            while (end < sql.size() && IsNameChar(sql[end])) ++end;
            std::string name(sql.substr(i + 1, end - i - 1));
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
            result.MarkerNames.push_back(std::move(name));
            result.Positional += '?';
            i = end;
        } else {
            result.Positional += c;
            ++i;
        }
    }
    return result;
}

bool SameFbName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::toupper(x) == std::toupper(y);
           });
}

}  // namespace Platform
