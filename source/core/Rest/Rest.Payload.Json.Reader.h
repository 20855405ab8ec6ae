#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "Base.Json.BaseObjectConverter.h"
#include "Base.Json.Reader.h"
#include "Rest.Json.Converters.h"

namespace Rest {

// What a body that does not fit its entity raises.
QM_DECLARE_EXCEPTION(EJsonException, Base::Exception);
QM_DECLARE_EXCEPTION(EObjectReferenceNotAllowed, EJsonException);
QM_DECLARE_EXCEPTION(EReferencedObjectNotFound, EJsonException);
QM_DECLARE_EXCEPTION(EJsonTypeNotFound, EJsonException);
QM_DECLARE_EXCEPTION(EInvalidJsonInstanceType, EJsonException);
QM_DECLARE_EXCEPTION(EInvalidJsonProperty, EJsonException);

// Reads one JSON request body into an entity: the member names, "$id"/"$ref" and
// "@rest.type" annotations that the entity writer produces, letter case ignored in member
// names, values in the strict forms the writer uses. A body that cannot be read is the
// client's mistake: every failure leaves as an HTTP 400 error that keeps the original
// error's code and message. One reader serves one body.
class TJsonEntityReader {
public:
    TJsonEntityReader(Base::TStream& stream, TRestOrmModel& model);
    ~TJsonEntityReader();
    TJsonEntityReader(const TJsonEntityReader&) = delete;
    TJsonEntityReader& operator=(const TJsonEntityReader&) = delete;

    std::string ContentType() const { return "application/json"; }
    // `Error` until set.
    void SetUnknownMemberHandling(Base::TUnknownMemberHandling value) { FUnknownMemberHandling = value; }

    // A new entity of `baseType` (or of a type derived from it that the body names); none
    // for a JSON null or an empty object.
    std::unique_ptr<Base::TObject> CreateEntity(const TRestEntityType& baseType);
    // Reads one JSON object into `target`: members the body leaves out keep their values.
    void ReadEntity(Base::TObject& target);

private:
    // The object read: `target` when given, else a new one (null for no object at all).
    // `created` is set when this call made the object.
    Base::TObject* ReadObject(Base::TObject* target, const TRestEntityType& declared,
                              std::unique_ptr<Base::TObject>& created);
    void ReadMember(Base::TObject& object, const TRestEntityType& type, const std::string& member);
    const TRestEntityType& NamedType(const std::string& name) const;
    void Open();
    void CheckEnd();
    template <class TRead>
    auto AsClientError(TRead read);

    TRestOrmModel& FModel;
    Base::TStream& FStream;
    std::unique_ptr<Base::TJsonReader> FReader;
    TRestJsonConverters FConverters;
    Base::TUnknownMemberHandling FUnknownMemberHandling = Base::TUnknownMemberHandling::Error;
    std::map<int, Base::TObject*> FInstances;
};

}  // namespace Rest
