#pragma once

#include "Base.Json.Converters.h"

namespace Orm {

// Nullable<T> in JSON: null when it has no value, else the form of T; reading null clears
// it, reading anything else stores the value and marks it present.
class TNullableConverterFactory final : public Base::IJsonConverterFactory {
public:
    std::unique_ptr<Base::IJsonTypeConverter> GetConverter(Base::TJsonConverters& Converters,
                                                           const Base::TTypeToken& Token) override;
};

}  // namespace Orm
