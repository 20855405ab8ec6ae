/*
 * Implements the per-row parameter value list, the parameter text that statement logs show, the
 * helpers that turn a missing statement or transaction into EDBConnectionGone, and the search for
 * a free parameter name. TParamValues keeps its first row in place and the other rows in a vector.
 * TDBParam::ToString renders values through DateText and PlainText. TDBParamNames keeps its set of
 * used names across calls on one growing list, while TDBUtils builds a fresh one for each call.
 */
#include "Orm.Drivers.Interfaces.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <stdexcept>

#include "Base.Text.h"

namespace Orm {

namespace {

// Each part is zero-padded to its width, the year to four digits; the time follows after one space
// only when withTime is set.
std::string DateText(const Base::TDateTime& value, bool withTime) {
    const Base::TDateTimeParts p = value.ToParts();
    char text[32];
    if (withTime) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", p.Year, p.Month, p.Day, p.Hour, p.Minute,
                      p.Second);
    } else {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", p.Year, p.Month, p.Day);
    }
    return text;
}

// A value's text by the type it holds: strings as they are, booleans as True or False, integers in
// decimal, doubles in the shortest form std::to_chars gives, date-times with their time, and bytes
// as two upper-case hex digits each (bytes 0x0A, 0xFF give "0AFF"). Any other type gives an empty
// string.
std::string PlainText(const Base::TValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return v;
            } else if constexpr (std::is_same_v<T, bool>) {
                return v ? "True" : "False";
            } else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>) {
                return std::to_string(v);
            } else if constexpr (std::is_same_v<T, double>) {
                char text[32];
                // to_chars returns the end of what it wrote, and the string is built from the
                // buffer up to that point.
                return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
            } else if constexpr (std::is_same_v<T, Base::TDateTime>) {
                return DateText(v, true);
            } else if constexpr (std::is_same_v<T, Base::TBytes>) {
                std::string hex;
                for (const uint8_t b : v) {
                    char pair[3];
                    std::snprintf(pair, sizeof pair, "%02X", b);
                    hex += pair;
                }
                return hex;
            } else {
                return {};
            }
        },
        static_cast<const Base::TValueVariant&>(value));
}

}  // namespace

// An empty vector leaves FSize at 0 and FFirst empty. Otherwise the first value moves into FFirst
// and the rest, in order, into FMore, so three values give FSize 3 with two values in FMore.
TParamValues::TParamValues(std::vector<Base::TValue> values) : FSize(values.size()) {
    if (values.empty()) {
        return;
    }
    FFirst = std::move(values.front());
    FMore.assign(std::make_move_iterator(values.begin() + 1), std::make_move_iterator(values.end()));
}

// The check is against FSize, so row 0 of an emptied list raises even though FFirst exists.
const Base::TValue& TParamValues::at(size_t row) const {
    if (row >= FSize) {
        throw std::out_of_range("TParamValues::at");
    }
    return (*this)[row];
}

TDBParam::TDBParam(std::string name, TFieldType type) : ParamType(type), ParamName(std::move(name)) {}

TDBParam::TDBParam(std::string name, Base::TValue value, TFieldType type)
    : ParamType(type), ParamName(std::move(name)) {
    // The default value list already holds one row, so row 0 can be assigned without growing it.
    ParamValues[0] = std::move(value);
}

TDBParam::TDBParam(std::string name, std::vector<Base::TValue> values, TFieldType type)
    : ParamType(type), ParamName(std::move(name)), ParamValues(std::move(values)) {}

std::string TDBParam::ToString() const {
    // An empty list logs as NULL, as an empty value does; the conditional yields a temporary whose
    // lifetime the reference extends.
    const Base::TValue& value = ParamValues.empty() ? Base::TValue() : ParamValue();
    std::string text;
    if (value.IsEmpty()) {
        text = "NULL";
    } else if (value.Is<Base::TDateTime>() && (ParamType == Orm::ftDateTime || ParamType == Orm::ftDate)) {
        text = '"' + DateText(value.As<Base::TDateTime>(), ParamType == Orm::ftDateTime) + '"';
    } else {
        text = '"' + PlainText(value) + '"';
    }
    return ParamName + " = " + text + " (" + Orm::FieldTypeName(ParamType) + ")";
}

std::shared_ptr<IDBStatement> NewStatement(IDBConnection& connection) {
    auto statement = connection.CreateStatement();
    if (statement == nullptr) throw EDBConnectionGone();
    return statement;
}

std::shared_ptr<IDBTransaction> StartTransaction(IDBConnection& connection) {
    auto transaction = connection.BeginTransaction();
    if (transaction == nullptr) throw EDBConnectionGone();
    return transaction;
}

std::string TDBUtils::GetValidParamName(const TDBParams& params, std::string_view baseName) {
    // A fresh TDBParamNames reads the whole list on each call; a caller adding many names to one
    // list can keep its own TDBParamNames so each parameter is read once.
    return TDBParamNames().ValidParamName(params, baseName);
}

namespace {

// A name ending in its own position ("p_3" as the fourth parameter) never meets a name
// offered later, whose number is at least the list's size by then.
bool EndsInOwnPosition(std::string_view name, size_t position) {
    const std::string suffix = "_" + std::to_string(position);
    return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

}  // namespace

std::string TDBParamNames::ValidParamName(const TDBParams& params, std::string_view baseName) {
    // Only parameters added since the last call are read, so one TDBParamNames must serve one list
    // that only grows; names are lower-cased so that case does not matter.
    for (; FCounted < params.size(); ++FCounted) {
        const std::string& name = params[FCounted].ParamName;
        if (!EndsInOwnPosition(name, FCounted)) FUsed.insert(Base::LowerCase(name));
    }
    // With three params and no base name, the candidates are p_3, p_4 and so on, and the first one
    // not in FUsed is returned.
    std::string candidate(baseName.empty() ? std::string_view("p") : baseName);
    candidate += '_';
    const size_t stem = candidate.size();
    for (size_t number = params.size();; ++number) {
        candidate.resize(stem);
        candidate += std::to_string(number);
        // While nothing is recorded, the first candidate is returned without lower-casing it.
        if (FUsed.empty() || !FUsed.contains(Base::LowerCase(candidate))) return candidate;
    }
}

}  // namespace Orm
