#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Base.Json.Attributes.h"
#include "Base.Json.Converters.h"

namespace Base {

enum class TInstanceRefSerialization { Always, IfRecursive };
enum class TInstanceTypeSerialization { Always, IfNeeded };
enum class TInstanceLoopHandling { Error, Ignore, Reference };
enum class TUnknownMemberHandling { Ignore, Error };

// What every object converter made by one factory shares while one body is written: the
// annotation names, the settings, the nesting depth and the instance ids.
class TJsonBaseObjectConverterFactory : public IJsonConverterFactory {
public:
    TJsonBaseObjectConverterFactory(std::string typeProp, std::string referenceProp, std::string idProp);

    const std::string& InstanceTypeProp() const { return FInstanceTypeProp; }
    const std::string& InstanceReferenceProp() const { return FInstanceReferenceProp; }
    const std::string& InstanceIdProp() const { return FInstanceIdProp; }
    int Depth() const { return FDepth; }

    TInstanceRefSerialization InstanceRefSerialization = TInstanceRefSerialization::Always;
    TInstanceTypeSerialization InstanceTypeSerialization = TInstanceTypeSerialization::Always;
    TInstanceLoopHandling InstanceLoopHandling = TInstanceLoopHandling::Reference;
    TUnknownMemberHandling UnknownMemberHandling = TUnknownMemberHandling::Error;

private:
    friend class TJsonBaseObjectConverter;

    // The id of an object being written further up or kept from before; 0 for none.
    int FindInstance(const TObject* object) const;
    int RecordInstance(const TObject* object);
    void ReleaseInstance(const TObject* object);

    std::string FInstanceTypeProp;
    std::string FInstanceReferenceProp;
    std::string FInstanceIdProp;
    int FDepth = 0;
    int FCurId = 0;
    // Objects on the path being written are a short stack; only objects kept for later
    // references ("Always") need the map, so the common case allocates nothing per object.
    std::vector<std::pair<const TObject*, int>> FObjectPath;
    std::unordered_map<const TObject*, int> FObjectMap;
};

// Writes one object as a JSON object: null for nil, a reference for an object met again,
// else its instance id and type annotations as the factory's settings ask, then the members
// that the subclass writes one level deeper.
class TJsonBaseObjectConverter : public TJsonTypeConverter {
public:
    TJsonBaseObjectConverter(TJsonConverters& converters, TJsonBaseObjectConverterFactory& factory,
                             const TRttiClass& declaredClass);

    // Value: the address of a TObject*.
    void WriteJson(TJsonWriter& Writer, const void* Value) override;
    void ReadJson(TJsonReader& Reader, void* Value) override;

    const TRttiClass& DeclaredClass() const { return FClass; }

protected:
    virtual void WriteMembers(TJsonWriter& Writer, TObject& Object, const TRttiClass& ObjectClass) = 0;
    // The text of the type annotation for an object of that class.
    virtual std::string TypeAnnotation(const TRttiClass& ObjectClass) = 0;
    // The described class of an object, quick for the declared class itself.
    const TRttiClass& ClassOf(const TObject& object) const;

    TJsonConverters& FConverters;
    TJsonBaseObjectConverterFactory& FFactory;
    const TRttiClass& FClass;
};

// How a member name becomes a JSON name.
std::string DefaultMemberName(const TRttiField& member);    // a leading "F" of a field dropped
std::string CamelCaseMemberName(const TRttiField& member);  // and then the first letter lowered

// The generic converter of any described class: its fields in declaration order (ancestors
// first) and its properties marked JsonPropertyAttribute, named and included as the class's
// declarations say.
class TJsonObjectConverterFactory final : public TJsonBaseObjectConverterFactory {
public:
    TJsonObjectConverterFactory();

    std::unique_ptr<IJsonTypeConverter> GetConverter(TJsonConverters& Converters, const TTypeToken& Token) override;

    TJsonInclude DefaultInclude = TJsonInclude::Always;

    struct TMember {
        std::string Name;
        const TRttiField* Field = nullptr;
        TJsonInclude Include = TJsonInclude::Always;
        std::unique_ptr<IJsonTypeConverter> OwnConverter;  // from JsonConverterAttribute
        IJsonTypeConverter* Converter = nullptr;
    };
    // The members of a class, collected on first request and kept.
    const std::vector<TMember>& Members(TJsonConverters& converters, const TRttiClass& clazz);

private:
    std::map<const TRttiClass*, std::vector<TMember>> FMembers;
};

// Writes an object of any described class through the members its factory collects. A
// class that needs members beyond its declared ones derives from it.
class TJsonObjectConverter : public TJsonBaseObjectConverter {
public:
    TJsonObjectConverter(TJsonConverters& converters, TJsonObjectConverterFactory& factory, const TRttiClass& clazz);

protected:
    void WriteMembers(TJsonWriter& Writer, TObject& Object, const TRttiClass& ObjectClass) override;
    std::string TypeAnnotation(const TRttiClass& ObjectClass) override;

    TJsonObjectConverterFactory& FObjectFactory;
};

}  // namespace Base
