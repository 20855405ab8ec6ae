// Feeds arbitrary bytes to every URL converter of the service model and to the key
// predicate of the transaction set, as clients send them in paths and query strings. A
// literal either reads or is refused with EConvertFromUrlError, and one that reads writes
// back to a literal that reads as the same value.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Rest.Model.Exceptions.h"
#include "Rest.Model.Manager.h"

namespace {

[[noreturn]] void Fail(const char* what, std::string_view type, std::string_view literal) {
    std::fprintf(stderr, "%s: %.*s literal \"%.*s\"\n", what, static_cast<int>(type.size()), type.data(),
                 static_cast<int>(literal.size()), literal.data());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view literal(reinterpret_cast<const char*>(data), size);
    Rest::TRestOrmModel& model = Rest::TRestOrmModel::Default();
    // Types whose values come back exactly from their literal; floating point is written with
    // 15 significant digits and may not.
    static const char* const kTypes[] = {"Int32", "Int16",  "Int64",  "Boolean", "DateTime", "Date",   "Time",
                                         "Guid",  "String", "Binary", "Char",    "Variant",  "Double", "Currency"};
    for (const char* type : kTypes) {
        const Rest::TRestTypeConverter& converter = *model.UrlConverters().Find(type);
        Base::TValue value;
        try {
            value = converter.UrlToValue(literal);
        } catch (const Rest::EConvertFromUrlError&) {
            continue;
        }
        const std::string written = converter.ValueToUrl(value);
        const std::string_view name(type);
        if (name == "Double" || name == "Currency" || name == "Variant") continue;
        if (!(converter.UrlToValue(written) == value)) Fail("no round trip", type, literal);
    }
    try {
        model.KeyPredicateToId(literal, *model.GetEntitySet("TRX_DEP").EntityType());
    } catch (const Rest::EConvertFromUrlError&) {
    }
    return 0;
}
