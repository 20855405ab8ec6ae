#pragma once

#include "Base.Json.Converters.h"
#include "Orm.Criteria.Result.h"

namespace Rest {

// A projected result row as a JSON object: one member per projection, by its alias, in
// the projection's order.
class TCriteriaResultConverterFactory final : public Base::IJsonConverterFactory {
public:
    std::unique_ptr<Base::IJsonTypeConverter> GetConverter(Base::TJsonConverters& Converters,
                                                           const Base::TTypeToken& Token) override;
};

}  // namespace Rest

namespace Base {
template <>
struct TTypeTraits<Orm::TCriteriaResult*> {
    static TRttiType Make() {
        return NamedType("TCriteriaResult", "Orm.Criteria.Result.TCriteriaResult", TTypeKind::Class);
    }
};
}  // namespace Base
