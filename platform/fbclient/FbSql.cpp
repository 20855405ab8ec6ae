/*
 * Rewrites SQL for Firebird in one left-to-right scan. SkipText copies literals, quoted names and
 * comments unchanged, each `:name` or `?` becomes a `?` in Positional with its name recorded, and
 * every other character is copied as it is. Along the way the scan notes whether the first word is
 * INSERT and whether any word is VALUES. A second pass over the recorded names then gives each
 * distinct name one parameter and maps every marker to its parameter.
 */
#include "FbSql.h"

#include <algorithm>

#include "Base.Text.h"

namespace Platform {

namespace {

// ASCII only, independent of the locale: Firebird's unquoted names are ASCII.
bool IsNameStart(char c) { return Base::IsAsciiLetter(c) || c == '_'; }
// `$` may follow the first character of a name but cannot start one.
bool IsNameChar(char c) { return IsNameStart(c) || Base::IsAsciiDigit(c) || c == '$'; }

// The position just after a literal, quoted name or comment starting at `i`, or `i` when
// none starts there.
size_t SkipText(std::string_view sql, size_t i) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {
        // A doubled quote inside is an escaped quote: scanning on finds the next one.
        const size_t end = sql.find(c, i + 1);
        return end == std::string_view::npos ? sql.size() : end + 1;
    }
    // A line comment runs through its newline; without a newline it takes the rest of the text, as
    // an unclosed block comment does below.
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
            result.MarkerNames.push_back(Base::UpperCase(sql.substr(i + 1, end - i - 1)));
            result.Positional += '?';
            i = end;
        } else if (IsNameStart(c) && (i == 0 || !IsNameChar(sql[i - 1]))) {
            size_t end = i + 1;
            while (end < sql.size() && IsNameChar(sql[end])) ++end;
            const std::string_view word = sql.substr(i, end - i);
            if (firstWord) startsWithInsert = Base::SameText(word, "INSERT");
            hasValues = hasValues || Base::SameText(word, "VALUES");
            firstWord = false;
            result.Positional.append(word);
            i = end;
        } else {
            result.Positional += c;
            ++i;
        }
    }
    result.InsertsOneRow = startsWithInsert && hasValues;
    // E.g. markers X, X and an unnamed `?` give ParamNames X and an empty name, and MarkerParams
    // 0, 0, 1: an empty name never matches an earlier entry, so each `?` adds its own parameter.
    for (const std::string& name : result.MarkerNames) {
        const auto known = name.empty() ? result.ParamNames.end()
                                        : std::find(result.ParamNames.begin(), result.ParamNames.end(), name);
        result.MarkerParams.push_back(static_cast<size_t>(known - result.ParamNames.begin()));
        if (known == result.ParamNames.end()) result.ParamNames.push_back(name);
    }
    return result;
}

}  // namespace Platform
