/*
 * Converts and compares Base::TValue contents across kinds. Integers change width with range
 * checks, text is parsed strictly with from_chars, and booleans and date-times go through a
 * double. ValueText and FloatText render values as text, and ConvertLike coerces a value to the
 * kind held by another. SameValue converts its first argument to the second's kind, so swapping
 * the arguments can change the answer.
 */
#include "Orm.Mapping.Values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "Base.Text.h"

namespace Orm {

using Base::TDateTime;
using Base::TValue;

namespace {

// A result comes back only when the whole text parses. Empty text, trailing characters as in
// "12a", a leading space or an out-of-range number give none.
template <class Number>
std::optional<Number> Parse(const std::string& text) {
    Number number{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return number;
}

// Other kinds, such as byte arrays, give none.
std::optional<double> AsFloat(const TValue& value) {
    if (value.Is<int32_t>()) return value.As<int32_t>();
    if (value.Is<int64_t>()) return static_cast<double>(value.As<int64_t>());
    if (value.Is<double>()) return value.As<double>();
    if (value.Is<TDateTime>()) return value.As<TDateTime>().Value();
    if (value.Is<bool>()) return value.As<bool>() ? 1.0 : 0.0;
    if (value.Is<std::string>()) return Parse<double>(value.As<std::string>());
    return std::nullopt;
}

// Text is parsed as an integer, so "3.0" fails, while a double 3.0 passes because it has no
// fraction. A value of 3.5, or a magnitude above 9.2e18, gives none, which keeps the cast inside
// int64_t's range.
std::optional<int64_t> AsInteger(const TValue& value) {
    if (value.Is<std::string>()) {
        return Parse<int64_t>(value.As<std::string>());
    }
    const auto number = AsFloat(value);
    if (!number || std::trunc(*number) != *number || std::fabs(*number) > 9.2e18) {
        return std::nullopt;
    }
    return static_cast<int64_t>(*number);
}

std::string DateTimeText(TDateTime value) {
    const auto p = value.ToParts();
    char text[32];
    // Whole seconds only; any fraction of a second is dropped.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", p.Year, p.Month, p.Day, p.Hour, p.Minute,
                  p.Second);
    return text;
}

}  // namespace

std::string FloatText(double value) {
    char text[32];
    // With no precision given, to_chars writes the shortest text that reads back as the same
    // double. If the conversion fails, the result is empty text.
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::string();
}

std::optional<int64_t> WholeNumber(const TValue& value) {
    if (value.Is<int32_t>()) return value.As<int32_t>();
    if (value.Is<int64_t>()) return value.As<int64_t>();
    return std::nullopt;
}

std::optional<std::string> ValueText(const TValue& value) {
    if (value.IsEmpty()) return std::string();
    // The True and False spellings are the ones ConvertLike accepts when it turns text back into a
    // bool.
    if (value.Is<bool>()) return std::string(value.As<bool>() ? "True" : "False");
    if (value.Is<int32_t>()) return std::to_string(value.As<int32_t>());
    if (value.Is<int64_t>()) return std::to_string(value.As<int64_t>());
    if (value.Is<double>()) return FloatText(value.As<double>());
    if (value.Is<std::string>()) return value.As<std::string>();
    if (value.Is<TDateTime>()) return DateTimeText(value.As<TDateTime>());
    return std::nullopt;
}

std::optional<TValue> ConvertLike(const TValue& value, const TValue& like) {
    // The same variant alternative is returned unchanged, and this also covers the case where both
    // values are Null.
    if (value.index() == like.index()) {
        return value;
    }
    if (value.IsEmpty() || like.IsEmpty()) {
        return std::nullopt;
    }
    std::optional<TValue> converted;
    // 3000000000 passes AsInteger but fails the int32_t range check, so the result is none.
    if (like.Is<int32_t>()) {
        const auto number = AsInteger(value);
        if (number && *number >= std::numeric_limits<int32_t>::min() &&
            *number <= std::numeric_limits<int32_t>::max()) {
            converted.emplace(static_cast<int32_t>(*number));
        }
    } else if (like.Is<int64_t>()) {
        if (const auto number = AsInteger(value)) {
            converted.emplace(*number);
        }
    } else if (like.Is<double>()) {
        if (const auto number = AsFloat(value)) {
            converted.emplace(*number);
        }
    } else if (like.Is<TDateTime>()) {
        // Text never becomes a date-time here. Numbers and bools become a TDateTime built from
        // their double.
        const auto number = value.Is<std::string>() ? std::nullopt : AsFloat(value);
        if (number) {
            converted.emplace(TDateTime(*number));
        }
    } else if (like.Is<bool>()) {
        // Text must be True or False in any letter case, so "1" or "yes" gives none. A number
        // counts as true when it is non-zero.
        if (value.Is<std::string>()) {
            const std::string& text = value.As<std::string>();
            if (Base::SameText(text, "True") || Base::SameText(text, "False")) {
                converted.emplace(Base::SameText(text, "True"));
            }
        } else if (const auto number = AsFloat(value)) {
            converted.emplace(*number != 0);
        }
    } else if (like.Is<std::string>()) {
        // ValueText gives none for kinds it cannot render, which leaves converted empty.
        if (auto text = ValueText(value)) {
            converted.emplace(std::move(*text));
        }
    }
    return converted;
}

bool SameValue(const TValue& a, const TValue& b) {
    // Null equals only Null.
    if (a.IsEmpty() || b.IsEmpty()) {
        return a.IsEmpty() && b.IsEmpty();
    }
    // Worked example: a = string "TRUE" and b = bool true give true, because SameText accepts
    // "TRUE". With the arguments swapped, ValueText gives "True", which is not equal to "TRUE", so
    // the result is false.
    const auto converted = ConvertLike(a, b);
    return converted &&
           static_cast<const Base::TValueVariant&>(*converted) == static_cast<const Base::TValueVariant&>(b);
}

}  // namespace Orm
