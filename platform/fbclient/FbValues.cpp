/*
 * Converts between platform values and the message buffers Firebird reads parameters from and
 * writes rows into. DescribeFields copies each slot's type, scale, length, character set and
 * offsets out of the metadata once; WriteFbValue and ReadFbValue then work from those TFbField
 * records and the raw buffer alone. Writing sets the null indicator first, then converts the value
 * through NumberOf, ScaledInteger, TextOf or DateTimeOf, throwing EFbUsageError for a value of the
 * wrong kind and EFbValueRefused for one that does not fit.
 */
#include "FbValues.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "Base.Utf8.h"

namespace Platform {

namespace {

// Character set ids compared against TFbField::CharSet: octets columns are returned as bytes, and
// UTF8 fixed text is cut by characters rather than bytes.
constexpr unsigned CharSetOctets = 1;
constexpr unsigned CharSetUtf8 = 4;
// Used as the date part when reading TIME columns, so a time of day reads back as a TDateTime on
// that day.
constexpr int32_t IscDateOfDayZero = 15018;  // 1899-12-30 as days since 1858-11-17

[[noreturn]] void CannotConvert(const TFbField& field, const char* what) {
    throw EFbUsageError(Base::Format("Cannot convert %s to the type of parameter %s", {what, field.Name}));
}

// Unlike CannotConvert, this refuses the value itself, tagged TStoreRefusal::OutOfRange.
[[noreturn]] void OutOfRange(const TFbField& field) {
    throw EFbValueRefused(
        Base::TStoreRefusal::OutOfRange,
        Base::Format("Cannot convert an out-of-range number to the type of parameter %s", {field.Name}));
}

// A bool gives 0 or 1, integers and doubles are cast, a TDateTime gives its Value(), and text must
// parse completely with std::from_chars, so "12.5" gives 12.5 while " 12", "+12" or "12.5x" are
// refused. Bytes and any other kind throw.
double NumberOf(const TFbField& field, const Base::TValue& value) {
    return std::visit(
        [&](const auto& v) -> double {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t> ||
                          std::is_same_v<T, double>) {
                return static_cast<double>(v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                double number = 0;
                const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), number);
                if (error != std::errc() || end != v.data() + v.size()) CannotConvert(field, "text");
                return number;
            } else if constexpr (std::is_same_v<T, Base::TDateTime>) {
                return v.Value();
            } else if constexpr (std::is_same_v<T, Base::TBytes>) {
                CannotConvert(field, "bytes");
            } else {
                CannotConvert(field, "an object");
            }
        },
        static_cast<const Base::TValueVariant&>(value));
}

// Integers travel exactly (a 64-bit value does not survive a trip through double).
int64_t ScaledInteger(const TFbField& field, const Base::TValue& value, int64_t min, int64_t max) {
    // An unscaled column given an integer skips double altogether, so 9007199254740993 reaches a
    // BIGINT unchanged; only the range of the target type is checked.
    if (field.Scale == 0 && (value.Is<int32_t>() || value.Is<int64_t>())) {
        const int64_t v = value.Is<int32_t>() ? value.As<int32_t>() : value.As<int64_t>();
        if (v < min || v > max) OutOfRange(field);
        return v;
    }
    // Scale is the negative count of decimals, so the number is multiplied by 10^-Scale and
    // rounded: 3.14159 for a column of Scale -2 becomes 314.
    const double scaled = std::round(NumberOf(field, value) * std::pow(10.0, -field.Scale));
    // Written as a negated test so that NaN, which fails both comparisons, is refused as out of
    // range too.
    if (!(scaled >= static_cast<double>(min) && scaled <= static_cast<double>(max))) OutOfRange(field);
    return static_cast<int64_t>(scaled);
}

// Text for a VARYING parameter: bytes are copied byte for byte, integers written in decimal and
// doubles in the shortest form std::to_chars gives that reads back exactly; dates are refused.
std::string TextOf(const TFbField& field, const Base::TValue& value) {
    return std::visit(
        [&](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return v;
            } else if constexpr (std::is_same_v<T, Base::TBytes>) {
                return std::string(v.begin(), v.end());
            } else if constexpr (std::is_same_v<T, bool>) {
                return v ? "TRUE" : "FALSE";
            } else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>) {
                return std::to_string(v);
            } else if constexpr (std::is_same_v<T, double>) {
                char text[32];
                const auto result = std::to_chars(text, text + sizeof text, v);
                return std::string(text, result.ptr);
            } else if constexpr (std::is_same_v<T, Base::TDateTime>) {
                CannotConvert(field, "a date and time");
            } else {
                CannotConvert(field, "an object");
            }
        },
        static_cast<const Base::TValueVariant&>(value));
}

// Any value but a TDateTime goes through NumberOf, so the text "2" becomes TDateTime(2.0).
Base::TDateTime DateTimeOf(const TFbField& field, const Base::TValue& value) {
    return value.Is<Base::TDateTime>() ? value.As<Base::TDateTime>() : Base::TDateTime(NumberOf(field, value));
}

// Put and Get copy bytes with memcpy, so an offset need not be aligned for T.
template <class T>
void Put(unsigned char* message, unsigned offset, T v) {
    std::memcpy(message + offset, &v, sizeof v);
}

template <class T>
T Get(const unsigned char* message, unsigned offset) {
    T v;
    std::memcpy(&v, message + offset, sizeof v);
    return v;
}

// Scaled NUMERIC/DECIMAL values come back as floating point; plain integers stay exact.
Base::TValue IntegerValue(int64_t raw, int scale, bool wide) {
    // E.g. raw 12345 with scale -2 reads as 123.45; SHORT and LONG columns without scale come back
    // as int32_t, INT64 as int64_t.
    if (scale != 0) return static_cast<double>(raw) * std::pow(10.0, scale);
    if (wide) return raw;
    return static_cast<int32_t>(raw);
}

// A CHAR(n) column arrives padded with blanks to n characters' worth of bytes; the value
// is its first n characters.
std::string FixedText(const TFbField& field, const char* data) {
    // Length counts bytes and a UTF8 character takes up to four, so a UTF8 CHAR(3) arrives as 12
    // bytes and its first 3 characters are kept. Other character sets keep all Length bytes,
    // blanks included.
    const std::string_view text(data, field.Length);
    return std::string(field.CharSet == CharSetUtf8 ? Base::Utf8Head(text, field.Length / 4) : text);
}

}  // namespace

std::vector<TFbField> DescribeFields(TFbStatus& status, Firebird::IMessageMetadata* meta) {
    std::vector<TFbField> fields(meta->getCount(&status));
    for (unsigned i = 0; i < fields.size(); ++i) {
        TFbField& f = fields[i];
        // getAlias gives the name as the select list spells it, so `SELECT A AS B` yields B.
        f.Name = meta->getAlias(&status, i);
        // Clearing the low bit drops Firebird's nullable flag, so the switches can compare against
        // the plain SQL_* codes.
        f.Type = meta->getType(&status, i) & ~1u;
        f.SubType = meta->getSubType(&status, i);
        f.Scale = meta->getScale(&status, i);
        f.Length = meta->getLength(&status, i);
        f.CharSet = meta->getCharSet(&status, i);
        f.Offset = meta->getOffset(&status, i);
        f.NullOffset = meta->getNullOffset(&status, i);
    }
    return fields;
}

void WriteFbValue(const TFbField& field, unsigned char* message, const Base::TValue& value, bool numbersAreDays) {
    // The indicator is -1 for NULL and 0 otherwise; for NULL nothing else is written, so the data
    // bytes keep whatever they held.
    Put<int16_t>(message, field.NullOffset, value.IsEmpty() ? -1 : 0);
    if (value.IsEmpty()) return;
    switch (field.Type) {
        case SQL_VARYING: {
            // Text is written straight from the value; other kinds are turned into text.
            const std::string converted = value.Is<std::string>() ? std::string() : TextOf(field, value);
            const std::string_view text =
                value.Is<std::string>() ? std::string_view(value.As<std::string>()) : std::string_view(converted);
            // The parameter holds as many bytes as the column's characters can take in UTF8;
            // a text beyond that cannot be sent, and is certainly too long for the column.
            if (text.size() > field.Length) {
                throw EFbValueRefused(
                    Base::TStoreRefusal::TooLong,
                    Base::Format("A text of %d bytes is too long for parameter %s (at most %d)",
                                 {std::to_string(text.size()), field.Name, std::to_string(field.Length)}));
            }
            Put<uint16_t>(message, field.Offset, static_cast<uint16_t>(text.size()));
            std::memcpy(message + field.Offset + sizeof(uint16_t), text.data(), text.size());
            break;
        }
        // Each integer type is range-checked against its own width: 40000 for a SMALLINT is
        // refused as out of range.
        case SQL_SHORT:
            Put(message, field.Offset,
                static_cast<int16_t>(ScaledInteger(field, value, std::numeric_limits<int16_t>::min(),
                                                   std::numeric_limits<int16_t>::max())));
            break;
        case SQL_LONG:
            Put(message, field.Offset,
                static_cast<int32_t>(ScaledInteger(field, value, std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max())));
            break;
        case SQL_INT64:
            Put(message, field.Offset,
                ScaledInteger(field, value, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()));
            break;
        case SQL_FLOAT: Put(message, field.Offset, static_cast<float>(NumberOf(field, value))); break;
        case SQL_DOUBLE:
        case SQL_D_FLOAT: Put(message, field.Offset, NumberOf(field, value)); break;
        case SQL_TIMESTAMP:
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIME: {
            // A plain number is a date only when the caller allowed it; with numbersAreDays the
            // integer 2 means two days after 1899-12-30.
            if (!numbersAreDays && !value.Is<Base::TDateTime>()) CannotConvert(field, "a value that is no date");
            int32_t date = 0;
            uint32_t time = 0;
            DateTimeOf(field, value).ToFirebird(date, time);
            // TIMESTAMP stores both parts, DATE only the day and TIME only the time of day.
            if (field.Type == SQL_TIMESTAMP) {
                Put(message, field.Offset, ISC_TIMESTAMP{date, time});
            } else if (field.Type == SQL_TYPE_DATE) {
                Put(message, field.Offset, date);
            } else {
                Put(message, field.Offset, time);
            }
            break;
        }
        case SQL_BOOLEAN:
            // Any nonzero number is true; text is parsed as a number first, so "0" is false and
            // "yes" is refused.
            Put<FB_BOOLEAN>(message, field.Offset, NumberOf(field, value) != 0 ? FB_TRUE : FB_FALSE);
            break;
        case SQL_NULL: break;  // `? IS NULL`: only the indicator matters
        // Every type not handled above is refused with a usage error.
        default: CannotConvert(field, "a value (unsupported parameter type)");
    }
}

Base::TValue ReadFbValue(const TFbField& field, const unsigned char* message) {
    if (Get<int16_t>(message, field.NullOffset) != 0) return {};
    const unsigned char* data = message + field.Offset;
    switch (field.Type) {
        case SQL_VARYING: {
            const auto length = Get<uint16_t>(message, field.Offset);
            const char* text = reinterpret_cast<const char*>(data + sizeof(uint16_t));
            // Octets columns come back as bytes, other character sets as text of the stored
            // length.
            if (field.CharSet == CharSetOctets) return Base::TBytes(text, text + length);
            return std::string(text, length);
        }
        case SQL_TEXT:
            if (field.CharSet == CharSetOctets) return Base::TBytes(data, data + field.Length);
            return FixedText(field, reinterpret_cast<const char*>(data));
        case SQL_SHORT: return IntegerValue(Get<int16_t>(message, field.Offset), field.Scale, false);
        case SQL_LONG: return IntegerValue(Get<int32_t>(message, field.Offset), field.Scale, false);
        case SQL_INT64: return IntegerValue(Get<int64_t>(message, field.Offset), field.Scale, true);
        case SQL_FLOAT: return static_cast<double>(Get<float>(message, field.Offset));
        case SQL_DOUBLE:
        case SQL_D_FLOAT: return Get<double>(message, field.Offset);
        case SQL_TIMESTAMP: {
            const auto ts = Get<ISC_TIMESTAMP>(message, field.Offset);
            return Base::TDateTime::FromFirebird(ts.timestamp_date, ts.timestamp_time);
        }
        // A DATE reads as that day at midnight; a TIME reads as its time of day on
        // IscDateOfDayZero.
        case SQL_TYPE_DATE: return Base::TDateTime::FromFirebird(Get<int32_t>(message, field.Offset), 0);
        case SQL_TYPE_TIME:
            return Base::TDateTime::FromFirebird(IscDateOfDayZero, Get<uint32_t>(message, field.Offset));
        case SQL_BOOLEAN: return Get<FB_BOOLEAN>(message, field.Offset) != FB_FALSE;
        default: throw EFbUsageError(Base::Format("Column %s has a type this client does not read", {field.Name}));
    }
}

}  // namespace Platform
