#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Base.Json.BaseObjectConverter.h"
#include "Rest.Json.Converters.h"

namespace Rest {

// Writes the entities of one declared class: simple properties in model order (base type
// first), then navigation properties, in full or as references by the expansion rules.
// Everything a member needs is looked up once per entity type, so writing an entity costs
// no lookups by name.
class TRestJsonObjectConverter final : public Base::TJsonBaseObjectConverter {
public:
    TRestJsonObjectConverter(Base::TJsonConverters& converters, TRestJsonConverterFactory& factory,
                             const Base::TRttiClass& clazz);

protected:
    void WriteMembers(Base::TJsonWriter& Writer, Base::TObject& Object, const Base::TRttiClass& ObjectClass) override;
    std::string TypeAnnotation(const Base::TRttiClass& ObjectClass) override;

private:
    struct TSimpleMember {
        std::string Name;
        std::string ProxyName;  // name + "@rest.proxy", for large objects
        const TRestSimpleProperty* Property;
        const Base::TRttiField* Field;
        Base::IJsonTypeConverter* Converter;
        std::unique_ptr<Base::IJsonTypeConverter> OwnConverter;
        bool IsBlob;
    };
    struct TNavigationMember {
        std::string Name;
        std::string RefName;    // name + "@rest.ref"
        std::string ProxyName;  // name + "@rest.proxy"
        const TRestNavigationProperty* Property;
        const Base::TRttiField* Field;
        Base::IJsonTypeConverter* Converter;
        bool IsList;
    };
    struct TPlan {
        const TRestEntityType* EntityType = nullptr;
        std::string QualifiedName;
        std::vector<TSimpleMember> Simple;
        std::vector<TNavigationMember> Navigation;
    };

    const TPlan& PlanOf(const Base::TRttiClass& clazz);
    TPlan MakePlan(const TRestEntityType& entityType);
    void WriteNavigation(Base::TJsonWriter& Writer, Base::TObject& Object, const TPlan& plan,
                         const TNavigationMember& member);
    std::string Url(const std::string& relative) const;

    TRestJsonConverterFactory& FEntityFactory;
    TPlan FPlan;  // of the declared class
    std::map<const Base::TRttiClass*, TPlan> FOtherPlans;
};

}  // namespace Rest
