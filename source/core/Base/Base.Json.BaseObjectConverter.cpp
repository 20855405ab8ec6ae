/*
 * Writes described objects as JSON objects. TJsonObjectConverterFactory makes one
 * TJsonObjectConverter per declared class, and every converter it makes shares the factory's
 * settings, nesting depth and instance ids while a body is written. WriteJson handles nil,
 * repeated objects and the id and type annotations, then calls WriteMembers. WriteMembers walks
 * the member list that the factory collects once per class from the attributes of the class and
 * its ancestors. Each member is written either by its own converter from JsonConverterAttribute or
 * by the shared one from the converter set.
 */
#include "Base.Json.BaseObjectConverter.h"

#include <cctype>

namespace Base {

// ---------------------------------------------------------------------------------------
// TJsonBaseObjectConverterFactory

TJsonBaseObjectConverterFactory::TJsonBaseObjectConverterFactory(std::string typeProp, std::string referenceProp,
                                                                 std::string idProp)
    : FInstanceTypeProp(std::move(typeProp)),
      FInstanceReferenceProp(std::move(referenceProp)),
      FInstanceIdProp(std::move(idProp)) {}

// Searches the path from the innermost object outward, then the kept map, skipping the map lookup
// while it is empty. Ids start at 1, so 0 can mean none.
int TJsonBaseObjectConverterFactory::FindInstance(const TObject* object) const {
    for (auto it = FObjectPath.rbegin(); it != FObjectPath.rend(); ++it) {
        if (it->first == object) return it->second;
    }
    if (FObjectMap.empty()) return 0;
    const auto kept = FObjectMap.find(object);
    return kept != FObjectMap.end() ? kept->second : 0;
}

int TJsonBaseObjectConverterFactory::RecordInstance(const TObject* object) {
    // The counter is pre-incremented, so the first object recorded gets id 1.
    const int id = ++FCurId;
    // Kept for the whole body only when every later occurrence is to become a reference.
    if (InstanceLoopHandling == TInstanceLoopHandling::Reference &&
        InstanceRefSerialization == TInstanceRefSerialization::Always) {
        FObjectMap.emplace(object, id);
    } else {
        FObjectPath.emplace_back(object, id);
    }
    return id;
}

void TJsonBaseObjectConverterFactory::ReleaseInstance(const TObject* object) {
    // Pops only a top entry for this object. Objects kept in the map were never pushed, so they
    // stay findable for the rest of the body, while path entries end with their object. Under
    // IfRecursive, an object met again as a sibling is therefore written in full, and only an
    // object nested inside itself is found.
    if (!FObjectPath.empty() && FObjectPath.back().first == object) FObjectPath.pop_back();
}

// ---------------------------------------------------------------------------------------
// TJsonBaseObjectConverter

TJsonBaseObjectConverter::TJsonBaseObjectConverter(TJsonConverters& converters,
                                                   TJsonBaseObjectConverterFactory& factory,
                                                   const TRttiClass& declaredClass)
    : FConverters(converters), FFactory(factory), FClass(declaredClass) {}

const TRttiClass& TJsonBaseObjectConverter::ClassOf(const TObject& object) const {
    // Quick path: the dynamic type is the declared class itself. Otherwise the registry is asked,
    // and an unregistered type goes to FailWrite.
    if (std::type_index(typeid(object)) == FClass.Type) return FClass;
    const TRttiClass* clazz = TRttiRegistry::Instance().ClassOf(object);
    if (clazz == nullptr) FailWrite(FClass.Name, TypeName(typeid(object)));
    return *clazz;
}

void TJsonBaseObjectConverter::WriteJson(TJsonWriter& Writer, const void* Value) {
    TObject* object = *static_cast<TObject* const*>(Value);
    if (object == nullptr) {
        Writer.WriteNull();
        return;
    }
    TJsonBaseObjectConverterFactory& f = FFactory;
    const int known = f.FindInstance(object);
    const bool references = f.InstanceLoopHandling == TInstanceLoopHandling::Reference;
    if (known != 0) {
        // In Error mode only path entries exist, so this fires for an object nested inside itself,
        // not for one written twice side by side.
        if (f.InstanceLoopHandling == TInstanceLoopHandling::Error) {
            throw ECircularReferenceError(
                Format("Circular reference detected when serializing object of type %s", {ClassOf(*object).Name}));
        }
        if (references) {
            // The repeat becomes an object holding only the reference name and the id, e.g.
            // {"$ref":3} for the third object recorded.
            Writer.WriteBeginObject().WriteName(f.FInstanceReferenceProp).WriteInteger(known).WriteEndObject();
            return;
        }
    }
    FConverters.ObjectWritten(*object);
    const TRttiClass& clazz = ClassOf(*object);
    // The id is recorded before the members are written, so any occurrence nested inside them
    // finds it.
    const int id = f.RecordInstance(object);
    Writer.WriteBeginObject();
    if (references) Writer.WriteName(f.FInstanceIdProp).WriteInteger(id);
    // The pointer test is false when ClassOf took its quick path, so IfNeeded annotates only
    // objects of another described class than the declared one.
    if (f.InstanceTypeSerialization == TInstanceTypeSerialization::Always || &clazz != &FClass) {
        Writer.WriteName(f.FInstanceTypeProp).WriteString(TypeAnnotation(clazz));
    }
    ++f.FDepth;
    try {
        WriteMembers(Writer, *object, clazz);
    } catch (...) {
        --f.FDepth;
        f.ReleaseInstance(object);
        throw;
    }
    --f.FDepth;
    f.ReleaseInstance(object);
    Writer.WriteEndObject();
}

// These converters do not read: every call goes to FailRead.
void TJsonBaseObjectConverter::ReadJson(TJsonReader&, void*) { FailRead(FClass.Name); }

// ---------------------------------------------------------------------------------------
// Member names

std::string DefaultMemberName(const TRttiField& member) {
    // Only fields lose the prefix, and only when something remains: "FName" gives "Name", while a
    // field named "F" and any property keep their names.
    if (member.Kind == TMemberKind::Field && member.Name.size() > 1 && member.Name[0] == 'F') {
        return member.Name.substr(1);
    }
    return member.Name;
}

std::string CamelCaseMemberName(const TRttiField& member) {
    std::string name = DefaultMemberName(member);
    // Only the first letter is lowered, after any leading non-letters: "FUserId" gives "userId"
    // and "_Abc" gives "_abc". The unsigned char casts keep the ctype calls defined for negative
    // chars.
    for (char& c : name) {
        if (std::isalpha(static_cast<unsigned char>(c))) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            break;
        }
    }
    return name;
}

// ---------------------------------------------------------------------------------------
// TJsonObjectConverter

namespace {

bool IsDefaultValue(const TRttiField& field, TObject& owner) {
    const TRttiType& type = *field.Type;
    // An object member is default when nil. A type with its own Assigned test is default when that
    // test says unassigned.
    if (type.Kind == TTypeKind::Class) return type.Object(field.Address(&owner)) == nullptr;
    if (type.Assigned) return !type.Assigned(field.Address(&owner));
    // Lists are objects of their own: they are written even when empty.
    if (type.Kind == TTypeKind::List || type.Kind == TTypeKind::Dictionary || type.Kind == TTypeKind::Record ||
        !type.Read) {
        return false;
    }
    // Otherwise the read value is compared with its kind's zero: false, 0, an empty text or byte
    // array, or the date-time 0. Any other kind of value counts as set.
    const TValue value = field.GetValue(owner);
    if (value.IsEmpty()) return true;
    if (value.Is<bool>()) return !value.As<bool>();
    if (value.Is<int32_t>()) return value.As<int32_t>() == 0;
    if (value.Is<int64_t>()) return value.As<int64_t>() == 0;
    if (value.Is<double>()) return value.As<double>() == 0;
    if (value.Is<std::string>()) return value.As<std::string>().empty();
    if (value.Is<TDateTime>()) return value.As<TDateTime>().Value() == 0;
    if (value.Is<TBytes>()) return value.As<TBytes>().empty();
    return false;
}

}  // namespace

TJsonObjectConverter::TJsonObjectConverter(TJsonConverters& converters, TJsonObjectConverterFactory& factory,
                                           const TRttiClass& clazz)
    : TJsonBaseObjectConverter(converters, factory, clazz), FObjectFactory(factory) {}

void TJsonObjectConverter::WriteMembers(TJsonWriter& Writer, TObject& Object, const TRttiClass& ObjectClass) {
    // The member list is cached per class in the factory, so the attribute work is done once per
    // class, not once per object.
    for (const auto& member : FObjectFactory.Members(FConverters, ObjectClass)) {
        if (member.Include == TJsonInclude::NonDefault && IsDefaultValue(*member.Field, Object)) continue;
        Writer.WriteName(member.Name);
        // The member converter receives the member's address inside Object; for an object member
        // that is its TObject* slot, as WriteJson expects.
        member.Converter->WriteJson(Writer, member.Field->Address(&Object));
    }
}

std::string TJsonObjectConverter::TypeAnnotation(const TRttiClass& ObjectClass) { return ObjectClass.QualifiedName(); }

namespace {

struct TLevelRules {
    bool CamelCase = false;
    TJsonInclude Include = TJsonInclude::Always;
};

// A level's own declarations replace the rules it was given.
TLevelRules RulesOf(const TRttiClass& clazz, TLevelRules rules) {
    // Only the exact text "TCamelCaseNamingStrategy" turns camel case on. Any other naming
    // attribute turns it off for this level.
    if (const TRttiAttribute* naming = FindAttribute(clazz.Attributes, "JsonNamingStrategyAttribute")) {
        rules.CamelCase = !naming->Args.empty() && naming->Args[0].Is<std::string>() &&
                          naming->Args[0].As<std::string>() == "TCamelCaseNamingStrategy";
    }
    if (const TRttiAttribute* include = FindAttribute(clazz.Attributes, "JsonIncludeAttribute")) {
        // at(0) throws std::out_of_range for an include attribute without arguments.
        rules.Include = static_cast<TJsonInclude>(ValueTo<int32_t>(include->Args.at(0)));
    }
    return rules;
}

}  // namespace

// The defaults of this factory: an object nested inside itself raises instead of becoming a
// reference, types are annotated only when needed, and unknown members are ignored.
TJsonObjectConverterFactory::TJsonObjectConverterFactory() : TJsonBaseObjectConverterFactory("$type", "$ref", "$id") {
    InstanceRefSerialization = TInstanceRefSerialization::IfRecursive;
    InstanceTypeSerialization = TInstanceTypeSerialization::IfNeeded;
    InstanceLoopHandling = TInstanceLoopHandling::Error;
    UnknownMemberHandling = TUnknownMemberHandling::Ignore;
}

std::unique_ptr<IJsonTypeConverter> TJsonObjectConverterFactory::GetConverter(TJsonConverters& Converters,
                                                                              const TTypeToken& Token) {
    // Only tokens with a described class get a converter; for any other token the answer is null.
    if (Token.FClass == nullptr) return nullptr;
    return std::make_unique<TJsonObjectConverter>(Converters, *this, *Token.FClass);
}

const std::vector<TJsonObjectConverterFactory::TMember>& TJsonObjectConverterFactory::Members(
    TJsonConverters& converters, const TRttiClass& clazz) {
    // std::map keeps each stored vector at the same address as more classes are added, so returned
    // references stay valid. DefaultInclude and the converter set are read only when a class is
    // first collected.
    const auto found = FMembers.find(&clazz);
    if (found != FMembers.end()) return found->second;

    // The rules of each level, from the class up to its root.
    std::vector<std::pair<const TRttiClass*, TLevelRules>> levels;
    TLevelRules rules{false, DefaultInclude};
    // Rules flow from the class toward its root. An ancestor without declarations takes those of
    // the level below it, so a camel-case subclass also renames its ancestors' fields unless they
    // declare otherwise.
    for (const TRttiClass* level = &clazz; level != nullptr; level = level->Parent()) {
        rules = RulesOf(*level, rules);
        levels.emplace_back(level, rules);
    }
    std::vector<TMember> members;
    const auto add = [&](const TRttiField& field, const TLevelRules& level, const TRttiAttribute* property) {
        TMember member;
        const bool named = property != nullptr && !property->Args.empty() && property->Args[0].Is<std::string>() &&
                           !property->Args[0].As<std::string>().empty();
        // A JsonProperty with a non-empty text names the member outright. An empty one only marks
        // the member, and the level's naming applies.
        member.Name = named             ? property->Args[0].As<std::string>()
                      : level.CamelCase ? CamelCaseMemberName(field)
                                        : DefaultMemberName(field);
        member.Field = &field;
        const TRttiAttribute* include = FindAttribute(field.Attributes, "JsonIncludeAttribute");
        // A member's own include declaration overrides the one its level gives.
        member.Include =
            include != nullptr ? static_cast<TJsonInclude>(ValueTo<int32_t>(include->Args.at(0))) : level.Include;
        if (const TRttiAttribute* converter = FindAttribute(field.Attributes, "JsonConverterAttribute")) {
            // The member owns this converter. Converter points at the heap object, which stays put
            // when the member is moved into the vector.
            member.OwnConverter =
                TJsonConverterClasses::Create(converter->Args.at(0).As<std::string>(), converters, *field.Type);
            member.Converter = member.OwnConverter.get();
        } else {
            member.Converter = &converters.Get(*field.Type);
        }
        members.push_back(std::move(member));
    };
    // Levels are walked root first, so ancestors' members come before those of subclasses; within
    // a level, fields come before properties.
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
        for (const TRttiField& field : level->first->Fields) {
            // Every typed field is written unless it is ignored; JsonProperty on a field only
            // renames it.
            if (field.Type == nullptr || FindAttribute(field.Attributes, "JsonIgnoreAttribute") != nullptr) continue;
            add(field, level->second, FindAttribute(field.Attributes, "JsonPropertyAttribute"));
        }
        for (const TRttiField& field : level->first->Properties) {
            const TRttiAttribute* property = FindAttribute(field.Attributes, "JsonPropertyAttribute");
            // Properties are written only when marked with JsonProperty; JsonIgnore is not
            // consulted for them.
            if (property != nullptr && field.Type != nullptr) add(field, level->second, property);
        }
    }
    return FMembers.emplace(&clazz, std::move(members)).first->second;
}

}  // namespace Base
