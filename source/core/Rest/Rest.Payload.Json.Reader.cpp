/*
 * Turns one JSON request body into an entity of the model: either a new object or an existing
 * target. CreateEntity and ReadEntity each open a fresh JSON reader, walk one object with
 * ReadObject and require the stream to end after it. AsClientError wraps both calls. ReadObject
 * handles the "$id", "$ref" and "@rest.type" members. It creates the object only when a type
 * annotation or the first ordinary member fixes its type. ReadMember stores plain properties
 * through the model's converters. FInstances maps ids to objects across the whole body, so a later
 * "$ref" can point back to an earlier object.
 */
#include "Rest.Payload.Json.Reader.h"

#include "Rest.Exceptions.h"
#include "Web.Utils.h"

namespace Rest {

namespace {

const char* const kIdMember = "$id";
const char* const kRefMember = "$ref";
const char* const kTypeMember = "@rest.type";

}  // namespace

TJsonEntityReader::TJsonEntityReader(Base::TStream& stream, TRestOrmModel& model)
    : FModel(model), FStream(stream), FConverters(model) {}

TJsonEntityReader::~TJsonEntityReader() = default;

template <class TRead>
auto TJsonEntityReader::AsClientError(TRead read) {
    try {
        return read();
    } catch (const ERestException&) {
        throw;
    } catch (const Base::Exception& e) {
        // Whatever the body got wrong, from its syntax to a value of the wrong form.
        throw ERestHttpException(400, e.Message(), ErrorCodeFromClassName(e.ClassName()));
    }
}

std::unique_ptr<Base::TObject> TJsonEntityReader::CreateEntity(const TRestEntityType& baseType) {
    return AsClientError([&] {
        Open();
        std::unique_ptr<Base::TObject> created;
        ReadObject(nullptr, baseType, created);
        CheckEnd();
        return created;
    });
}

void TJsonEntityReader::ReadEntity(Base::TObject& target) {
    AsClientError([&] {
        Open();
        // The entity type comes from the target's runtime class, so a derived instance reads its
        // own members.
        const TRestEntityType& type = FModel.GetEntityTypeByClass(*Base::TRttiRegistry::Instance().ClassOf(target));
        // Unlike CreateEntity, this refuses a null body, which ReadObject would otherwise accept
        // without reading anything.
        if (FReader->Peek() != Base::TJsonToken::BeginObject) {
            throw Base::TJsonReader::EInvalidStateException("A JSON object was expected");
        }
        std::unique_ptr<Base::TObject> created;
        ReadObject(&target, type, created);
        CheckEnd();
    });
}

void TJsonEntityReader::Open() {
    // Even the first bytes may be wrong (a broken byte-order mark): the reader is made
    // where its failures are the client's.
    FReader = std::make_unique<Base::TJsonReader>(FStream);
}

void TJsonEntityReader::CheckEnd() {
    // A second value after the first, such as "{} {}", is refused.
    if (!FReader->Eof()) throw Base::TJsonReader::EMultipleRootNotAllowed("Multiple root values are not allowed");
}

Base::TObject* TJsonEntityReader::ReadObject(Base::TObject* target, const TRestEntityType& declared,
                                             std::unique_ptr<Base::TObject>& created) {
    // A null yields the target, which is nullptr for CreateEntity, and created stays empty.
    if (FReader->IsNull()) {
        FReader->ReadNull();
        return target;
    }
    FReader->ReadBeginObject();
    Base::TObject* object = target;
    const TRestEntityType* type = &declared;
    int instanceId = 0;
    // An "$id" read before the object existed is registered here, once the object is made.
    const auto create = [&](const TRestEntityType& ofType) {
        created = FModel.GetEntityTypeClass(ofType).Create();
        object = created.get();
        if (instanceId != 0) FInstances[instanceId] = object;
    };
    while (FReader->Peek() != Base::TJsonToken::EndObject) {
        const std::string member = FReader->ReadName();
        if (member == kIdMember) {
            // Only the first "$id" counts, and later ones are skipped. An id of 0 counts as no id.
            if (instanceId != 0) {
                FReader->SkipValue();
                continue;
            }
            instanceId = FReader->ReadInteger();
            // When the object already exists (a target, or one created by an earlier member), it
            // is registered at once.
            if (object != nullptr) FInstances[instanceId] = object;
        } else if (member == kRefMember) {
            // A reference must come before anything creates the object. For example, {"$ref":1}
            // after {"$id":1,...} yields that first object itself.
            if (object != nullptr) throw EObjectReferenceNotAllowed("Object reference ($ref) invalid or not allowed");
            const int ref = FReader->ReadInteger();
            const auto found = FInstances.find(ref);
            if (found == FInstances.end()) {
                throw EReferencedObjectNotFound(Base::Format(
                    "Referenced object not found. JSON object with $id = %d does not exist.", {std::to_string(ref)}));
            }
            // The members left in a reference object are read past and ignored.
            while (FReader->Peek() != Base::TJsonToken::EndObject) {
                FReader->ReadName();
                FReader->SkipValue();
            }
            FReader->ReadEndObject();
            return found->second;
        } else if (member == kTypeMember) {
            const TRestEntityType& named = NamedType(FReader->ReadString());
            // An object that already exists must be exactly the named class. Otherwise the named
            // type only has to derive from the current type: with Animal declared, a named Dog
            // fits, but with Dog declared, a named Animal does not.
            const bool fits = object != nullptr ? &FModel.GetEntityTypeClass(named) ==
                                                      Base::TRttiRegistry::Instance().ClassOf(*object)
                                                : named.IsInheritedFrom(*type);
            if (!fits) {
                throw EInvalidJsonInstanceType(
                    Base::Format("Invalid \"%s\". Type mismatch between \"%s\" and \"%s\"",
                                 {kTypeMember, type->QualifiedName(), named.QualifiedName()}));
            }
            type = &named;
            if (object == nullptr) create(named);
        } else {
            // The first ordinary member fixes the type: the declared type, or the last one named
            // by "@rest.type".
            if (object == nullptr) create(*type);
            ReadMember(*object, *type, member);
        }
    }
    FReader->ReadEndObject();
    // An empty object {} creates nothing and yields the target.
    return object;
}

const TRestEntityType& TJsonEntityReader::NamedType(const std::string& name) const {
    // The model's own type name is tried first, then an RTTI class name mapped back to its entity
    // type.
    if (TRestEntityType* type = FModel.FindEntityType(name)) return *type;
    if (const Base::TRttiClass* clazz = Base::TRttiRegistry::Instance().FindClass(name)) {
        if (TRestEntityType* type = FModel.FindEntityTypeByClass(*clazz)) return *type;
    }
    throw EJsonTypeNotFound(Base::Format("Could not deserialize JSON object. Type \"%s\" not found.", {name}));
}

void TJsonEntityReader::ReadMember(Base::TObject& object, const TRestEntityType& type, const std::string& member) {
    std::string name;
    std::string annotation;
    // Only the name part selects the property; the annotation part is not used here.
    Web::TWebUtils::GetNameAndAnnotation(member, name, annotation);
    if (const TRestSimpleProperty* prop = type.FindProperty(name)) {
        const Base::TRttiField& field = prop->MemberInfo()->Member();
        // The converter writes straight into the field's storage inside object.
        FConverters.Get(*field.Type).ReadJson(*FReader, field.Address(&object));
        return;
    }
    // Navigation members are always skipped. Other unknown members fail unless handling is set to
    // Ignore.
    if (type.FindNavigationProperty(name) != nullptr ||
        FUnknownMemberHandling == Base::TUnknownMemberHandling::Ignore) {
        // The entities published here have no associations to read into.
        FReader->SkipValue();
        return;
    }
    throw EInvalidJsonProperty(Base::Format("Property \"%s\" does not refer to a known property in type \"%s\"",
                                            {member, type.QualifiedName()}));
}

}  // namespace Rest
