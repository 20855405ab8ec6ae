#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Base.Value.h"

namespace Orm {

// Value conversions and comparisons shared by change detection, identifier checks and
// parameter building. Member values and database values are both Base::TValue; the
// empty state is Null.

// The value converted to the kind held by `like` (numbers between widths and to and from
// text, date-times from day counts); none when it does not convert.
std::optional<Base::TValue> ConvertLike(const Base::TValue& value, const Base::TValue& like);

// Both Null, or equal after converting the first to the second's kind; a value that does
// not convert is different.
bool SameValue(const Base::TValue& a, const Base::TValue& b);

// A 32- or 64-bit whole number as a 64-bit one; none for any other kind: the usual
// identifier, checked and keyed without converting it.
std::optional<int64_t> WholeNumber(const Base::TValue& value);

// The value as text for messages and literals; none for byte arrays. Null is empty.
std::optional<std::string> ValueText(const Base::TValue& value);

// Shortest text that reads back as the same double, with "." as decimal separator.
std::string FloatText(double value);

}  // namespace Orm
