#include "FbSql.h"

#include <algorithm>

namespace Platform {

namespace {

// ASCII only, independent of the locale: Firebird's unquoted names are ASCII.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsLetter(char c) { return Upper(c) >= 'A' && Upper(c) <= 'Z'; }
bool IsNameStart(char c) { return IsLetter(c) || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '$'; }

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
    bool firstWord = true;
    bool startsWithInsert = false;
    bool hasValues = false;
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
            std::transform(name.begin(), name.end(), name.begin(), Upper);
            result.MarkerNames.push_back(std::move(name));
            result.Positional += '?';
            i = end;
        } else if (IsNameStart(c) && (i == 0 || !IsNameChar(sql[i - 1]))) {
            size_t end = i + 1;
            while (end < sql.size() && IsNameChar(sql[end])) ++end;
            const std::string_view word = sql.substr(i, end - i);
            if (firstWord) startsWithInsert = SameFbName(word, "INSERT");
            hasValues = hasValues || SameFbName(word, "VALUES");
            firstWord = false;
            result.Positional.append(word);
            i = end;
        } else {
            result.Positional += c;
            ++i;
        }
    }
    result.InsertsOneRow = startsWithInsert && hasValues;
    for (const std::string& name : result.MarkerNames) {
        const auto known = name.empty() ? result.ParamNames.end()
                                        : std::find(result.ParamNames.begin(), result.ParamNames.end(), name);
        result.MarkerParams.push_back(static_cast<size_t>(known - result.ParamNames.begin()));
        if (known == result.ParamNames.end()) result.ParamNames.push_back(name);
    }
    return result;
}

bool SameFbName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Upper(x) == Upper(y); });
}

}  // namespace Platform
