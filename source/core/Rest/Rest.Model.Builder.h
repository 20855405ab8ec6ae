#pragma once

#include <map>
#include <memory>
#include <string>
#include <typeinfo>

#include "Base.Json.Serializer.h"
#include "Rest.Model.h"

namespace Rest {

// Fills a model from the mapping (every mapped class becomes an entity type with a default
// entity set) and from the service contracts in the type registry (each becomes a
// controller), then prepares it once.
class TRestModelBuilder {
public:
    explicit TRestModelBuilder(TRestOrmModel& model);
    // Prepares a model that was changed and not finished; an error then goes to standard
    // error, as a destructor cannot raise it.
    ~TRestModelBuilder();
    TRestModelBuilder(const TRestModelBuilder&) = delete;
    TRestModelBuilder& operator=(const TRestModelBuilder&) = delete;

    static void BuildModel(TRestOrmModel& model);
    void Build();
    void Finish();

    TRestEntitySet& AddEntitySet(const Base::TRttiClass& clazz);
    void RemoveEntitySet(const Base::TRttiClass& clazz);
    TRestSimpleProperty& AddSimpleProperty(TRestEntityType& entityType, const Base::TRttiClass& clazz,
                                           const Base::TRttiField& member);
    // A contract given by its C++ type; ERestInvalidServiceType unless it is a described
    // interface.
    TRestController& AddServiceContract(const std::type_info& contract);
    TRestController& AddServiceContract(const Base::TRttiInterface& contract);
    // The scalar type of a run-time type, none for a type without one. An enumeration
    // becomes an enumeration type of the schema.
    TRestScalarType* ScalarTypeOf(const Base::TRttiType& type);

private:
    TRestEntityType& GetEntityType(const Base::TRttiClass& clazz);
    void AddMembers(TRestEntityType& entityType, const Base::TRttiClass& clazz);
    void AddMember(TRestEntityType& entityType, const Base::TRttiClass& clazz, const Base::TRttiField& member);
    void AddKey(TRestEntityType& entityType, const Base::TRttiClass& clazz);
    void AddAction(TRestController& controller, const Base::TRttiInterface& contract, const Base::TRttiMethod& method);
    void AddParameter(TRestController& controller, TRestAction& action, const Base::TRttiParameter& parameter);
    bool HasJsonConverter(const Base::TRttiType& type);
    bool BelongsToModel(const Base::TAttributes& attributes) const;

    TRestOrmModel& FModel;
    TRestSchema* FSchema = nullptr;
    TRestEntityContainer* FContainer = nullptr;
    std::map<const Base::TRttiClass*, TRestEntityType*> FClasses;
    bool FUseOriginalClassNames = false;
    bool FUseOriginalFieldNames = false;
    bool FUseOriginalContractNames = false;
    // Decides which parameter and result types a response or request can carry.
    Base::TJsonSerializer FConverters;
    std::map<const Base::TRttiType*, TRestScalarType*> FTypeMap;
    bool FPrepared = true;
};

}  // namespace Rest
