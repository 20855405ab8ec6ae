/*
 * Writes mapped entities as JSON, driven by a per-class plan that lists, in model order, each
 * member's JSON names, reflected field and converter. PlanOf builds that plan once per runtime
 * class and caches it. WriteMembers walks the plan for simple properties and hands each navigation
 * property to WriteNavigation. WriteNavigation chooses between a full nested object, a "@rest.ref"
 * link and a "@rest.proxy" link. The expander, expansion level, blob setting and base URL are read
 * from the shared entity factory on every write.
 */
#include "Rest.Json.Converter.h"

#include "Rest.Utils.h"

namespace Rest {

TRestJsonObjectConverter::TRestJsonObjectConverter(Base::TJsonConverters& converters,
                                                   TRestJsonConverterFactory& factory, const Base::TRttiClass& clazz)
    : TJsonBaseObjectConverter(converters, factory, clazz), FEntityFactory(factory) {}

const TRestJsonObjectConverter::TPlan& TRestJsonObjectConverter::PlanOf(const Base::TRttiClass& clazz) {
    // Made on first use, not in the constructor: members may lead back to this same class.
    if (&clazz == &FClass) {
        // A null EntityType marks the declared class's plan as not yet built.
        if (FPlan.EntityType == nullptr) FPlan = MakePlan(FEntityFactory.Model().GetEntityTypeByClass(clazz));
        return FPlan;
    }
    // Other runtime classes written through this converter get their own cached plans; std::map
    // keeps the references already returned valid when later plans are inserted.
    const auto found = FOtherPlans.find(&clazz);
    if (found != FOtherPlans.end()) return found->second;
    return FOtherPlans.emplace(&clazz, MakePlan(FEntityFactory.Model().GetEntityTypeByClass(clazz))).first->second;
}

TRestJsonObjectConverter::TPlan TRestJsonObjectConverter::MakePlan(const TRestEntityType& entityType) {
    std::vector<const TRestEntityType*> chain;
    for (const TRestEntityType* type = &entityType; type != nullptr; type = type->BaseType()) {
        // Inserting at the front puts the root type first: for Dog derived from Animal the chain
        // is Animal, Dog, so base properties are written before derived ones.
        chain.insert(chain.begin(), type);
    }
    TPlan plan;
    plan.EntityType = &entityType;
    plan.QualifiedName = entityType.QualifiedName();
    for (const TRestEntityType* type : chain) {
        for (const auto& property : type->Properties()) {
            const Base::TRttiField& field = property->MemberInfo()->Member();
            TSimpleMember member{property->Name(),
                                 property->Name() + "@rest.proxy",
                                 property.get(),
                                 &field,
                                 nullptr,
                                 nullptr,
                                 property->GetTypeKind() == TXTypeKind::xtStream};
            // A field carrying JsonConverterAttribute gets a converter built from the class name
            // in its first argument and owned by the member. Other fields share the registry's
            // converter for their type.
            if (const Base::TRttiAttribute* own = Base::FindAttribute(field.Attributes, "JsonConverterAttribute")) {
                member.OwnConverter =
                    Base::TJsonConverterClasses::Create(own->Args.at(0).As<std::string>(), FConverters, *field.Type);
                member.Converter = member.OwnConverter.get();
            } else {
                member.Converter = &FConverters.Get(*field.Type);
            }
            plan.Simple.push_back(std::move(member));
        }
    }
    for (const TRestEntityType* type : chain) {
        for (const auto& property : type->NavigationProperties()) {
            const Base::TRttiField& field = property->MemberInfo()->Member();
            // All navigation properties follow all simple properties across the whole chain, so a
            // base type's navigation comes after a derived type's simple members.
            plan.Navigation.push_back({property->Name(), property->Name() + "@rest.ref",
                                       property->Name() + "@rest.proxy", property.get(), &field,
                                       &FConverters.Get(*field.Type), property->IsList()});
        }
    }
    return plan;
}

std::string TRestJsonObjectConverter::TypeAnnotation(const Base::TRttiClass& ObjectClass) {
    return PlanOf(ObjectClass).QualifiedName;
}

std::string TRestJsonObjectConverter::Url(const std::string& relative) const {
    return FEntityFactory.FBaseUrl.empty() ? relative : TRestUtils::CombineUrlFast(FEntityFactory.FBaseUrl, relative);
}

void TRestJsonObjectConverter::WriteMembers(Base::TJsonWriter& Writer, Base::TObject& Object,
                                            const Base::TRttiClass& ObjectClass) {
    const TPlan& plan = PlanOf(ObjectClass);
    for (const TSimpleMember& member : plan.Simple) {
        // With blob references on, a stream property is written under its proxy name as the link
        // "<entity URL>/<name>" instead of its contents; with them off it is written inline like
        // any other member.
        if (member.IsBlob && FEntityFactory.FSerializeBlobReferences) {
            const std::string url = FEntityFactory.Model().CanonicalUrlFromEntity(*plan.EntityType, Object);
            Writer.WriteName(member.ProxyName).WriteString(Url(url + "/" + member.Name));
            continue;
        }
        Writer.WriteName(member.Name);
        // The converter reads the value straight from the field's address inside the object.
        member.Converter->WriteJson(Writer, member.Field->Address(&Object));
    }
    for (const TNavigationMember& member : plan.Navigation) WriteNavigation(Writer, Object, plan, member);
}

void TRestJsonObjectConverter::WriteNavigation(Base::TJsonWriter& Writer, Base::TObject& Object, const TPlan& plan,
                                               const TNavigationMember& member) {
    const void* value = member.Field->Address(&Object);
    const Base::TRttiType& type = *member.Field->Type;
    // An expander that selects this property forces a full write at any depth.
    const bool expand =
        FEntityFactory.FExpander != nullptr && FEntityFactory.FExpander->Expand(Object, *member.Property);
    // When the depth exceeds FExpandLevel, a property that is not expanded is shortened to a link
    // where possible; with level 1, depth 2 gives links and depth 1 gives full objects.
    if (!expand && FFactory.Depth() > FEntityFactory.FExpandLevel) {
        TRestOrmModel& model = FEntityFactory.Model();
        if (!member.IsList) {
            Base::TObject* target = type.Object(value);
            // A reference whose target has no id value cannot form a canonical URL, so it falls
            // through to a full write.
            if (target != nullptr && model.Explorer().HasIdValue(*target)) {
                Writer.WriteName(member.RefName).WriteString(Url(model.CanonicalUrl(*target)));
                return;
            }
        } else if (type.Count(value) > 0) {
            const std::string url = model.CanonicalUrlFromEntity(*plan.EntityType, Object);
            Writer.WriteName(member.ProxyName).WriteString(Url(url + "/" + member.Name));
            return;
        }
    }
    // Empty references, entities without identifier, empty lists and everything within the
    // expansion level are written in full.
    Writer.WriteName(member.Name);
    member.Converter->WriteJson(Writer, value);
}

}  // namespace Rest
