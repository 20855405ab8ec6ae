// Feeds arbitrary bytes to the entity reader as a request body, both as a new entity and
// read into an existing one, with unknown members refused or skipped as the first byte
// says. Every rejection must be an HTTP error with status 400: a body is never the
// server's fault.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "EntitiesUnit.h"
#include "FuzzCheck.h"
#include "Rest.Exceptions.h"
#include "Rest.Payload.Json.Reader.h"

namespace {

const Rest::TRestEntityType& TrxType() {
    static const Rest::TRestEntityType& type = *Rest::TRestOrmModel::Default().GetEntitySet("TRX_DEP").EntityType();
    return type;
}

template <class TRead>
void Read(std::string_view body, Base::TUnknownMemberHandling unknown, TRead read) {
    Base::TMemorySource stream(body);
    Rest::TJsonEntityReader reader(stream, Rest::TRestOrmModel::Default());
    reader.SetUnknownMemberHandling(unknown);
    try {
        read(reader);
    } catch (const Rest::ERestHttpException& e) {
        FuzzSupport::Check(e.StatusCode() == 400, "a refused body answers 400");
        FuzzSupport::Check(!e.Message().empty(), "a refusal says why");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const auto unknown =
        (data[0] & 1) != 0 ? Base::TUnknownMemberHandling::Ignore : Base::TUnknownMemberHandling::Error;
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    Read(body, unknown, [](Rest::TJsonEntityReader& reader) { reader.CreateEntity(TrxType()); });
    Read(body, unknown, [](Rest::TJsonEntityReader& reader) {
        App::TTRX_DEP target;
        reader.ReadEntity(target);
    });
    return 0;
}
