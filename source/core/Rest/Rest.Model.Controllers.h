/*
 * Models the service operations of a REST model. A controller owns its actions, each action owns
 * its parameter definitions, and both controllers and actions carry a route split into literal and
 * parameter segments. Parameters are grouped by binding (request body, URI query or path), and an
 * action answers per-group counts and positional lookups from its single parameter list. Types,
 * converters and RTTI entries are held as raw pointers. The trait specializations at the end let
 * the RTTI-based JSON writer handle the service class reference and the binding enum.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Rest.Model.Types.h"

namespace Rest {

// FromURI is the query-string binding: QueryParamCount and GetQueryParam select parameters by it.
enum class TBindingMode { FromBody, FromURI, FromPath };

// One piece of a route: a literal, or "{name}" standing for a path parameter.
class TRestRouteSegment : public Base::TObject {
public:
    const std::string& ParamName() const { return FParamName; }
    const std::string& Value() const { return FValue; }
    int32_t ParamIndex() const { return FParamIndex; }
    void SetParamIndex(int32_t index) { FParamIndex = index; }
    bool IsParam() const { return FIsParam; }

    static Base::TRttiClass Describe();

private:
    // Friendship lets TRestRouteInfo set the private fields; other code can change only the
    // parameter index, through SetParamIndex.
    friend class TRestRouteInfo;
    std::string FParamName;
    std::string FValue;
    // -1 means no index has been assigned.
    int32_t FParamIndex = -1;
    bool FIsParam = false;
};

// A route split into segments, with a priority that ranks routes whose literal segments
// come earlier and are more numerous higher.
class TRestRouteInfo : public Base::TObject {
public:
    void Process(std::string_view route);
    const std::vector<std::unique_ptr<TRestRouteSegment>>& Segments() const { return FSegments; }
    int32_t ParamCount() const { return FParamCount; }
    int32_t Priority() const { return FPriority; }

    static Base::TRttiClass Describe();

private:
    std::vector<std::unique_ptr<TRestRouteSegment>> FSegments;
    int32_t FParamCount = 0;
    int32_t FPriority = 0;
};

class TRestAction;

class TRestParamDef : public TRestModelObject {
public:
    explicit TRestParamDef(std::string name = {}) : FName(std::move(name)) {}

    const std::string& Name() const { return FName; }
    const std::string& TypeRef() const { return FTypeRef; }
    void SetTypeRef(std::string name) { FTypeRef = std::move(name); }
    TRestTypeConverter* UrlConverter() const { return FUrlConverter; }
    void SetUrlConverter(TRestTypeConverter* converter) { FUrlConverter = converter; }
    TRestType* Type() const { return FType; }
    void SetType(TRestType* type) { FType = type; }
    TBindingMode BindingMode() const { return FBindingMode; }
    void SetBindingMode(TBindingMode mode) { FBindingMode = mode; }
    bool Output() const { return FOutput; }
    bool Input() const { return FInput; }
    // Sets both flags in one statement with the comma operator; a new parameter starts as input
    // only (FInput true, FOutput false).
    void SetDirection(bool input, bool output) { FInput = input, FOutput = output; }
    // Empty when the parameter has no default.
    const Base::TValue& DefaultValue() const { return FDefaultValue; }
    void SetDefaultValue(Base::TValue value) { FDefaultValue = std::move(value); }
    const Base::TRttiType* RttiType() const { return FRttiType; }
    void SetRttiType(const Base::TRttiType* type) { FRttiType = type; }
    TRestAction* Action() const;

    static Base::TRttiClass Describe();

private:
    std::string FName;
    std::string FTypeRef;
    TRestTypeConverter* FUrlConverter = nullptr;
    TRestType* FType = nullptr;
    // A new parameter binds from the body unless SetBindingMode says otherwise.
    TBindingMode FBindingMode = TBindingMode::FromBody;
    bool FOutput = false;
    bool FInput = true;
    Base::TValue FDefaultValue;
    const Base::TRttiType* FRttiType = nullptr;
};

class TRestController;

class TRestAction : public TRestModelObject {
public:
    explicit TRestAction(std::string name = {}) : FName(std::move(name)) {}

    const std::string& Name() const { return FName; }
    void SetName(std::string name) { FName = std::move(name); }
    const std::vector<std::unique_ptr<TRestParamDef>>& Parameters() const { return FParameters; }
    // The parameter goes to Adopt together with this action and the list. The object behind a
    // unique_ptr keeps its address when the vector reallocates, so later additions do not
    // invalidate a reference returned here.
    TRestParamDef& AddParameter(std::unique_ptr<TRestParamDef> param) {
        return Adopt(*this, FParameters, std::move(param));
    }
    const std::string& HttpMethod() const { return FHttpMethod; }
    void SetHttpMethod(std::string method) { FHttpMethod = std::move(method); }
    bool IsParamStream() const { return FIsParamStream; }
    void SetIsParamStream(bool value) { FIsParamStream = value; }
    bool IsResultStream() const { return FIsResultStream; }
    bool IsResultCriteria() const { return FIsResultCriteria; }
    bool IsResultSingleObject() const { return FIsResultSingleObject; }
    const std::string& OperationId() const { return FOperationId; }
    // An action's route is a plain member, while a controller keeps its route behind a pointer.
    // Both non-const accessors hand out the live object, so callers can run Process on it in
    // place.
    TRestRouteInfo& RouteInfo() { return FRouteInfo; }
    const TRestRouteInfo& RouteInfo() const { return FRouteInfo; }
    const Base::TRttiMethod* RttiMethod() const { return FRttiMethod; }
    // Also sets what the method's result is and the operation identifier.
    void SetRttiMethod(const Base::TRttiMethod& method, const Base::TRttiInterface& contract);

    // The counts and the Get*Param lookups below share CountOf and NthOf, keyed by binding mode,
    // so GetQueryParam(0) means the first FromURI parameter, not Parameters()[0].
    int BodyParamCount() const { return CountOf(TBindingMode::FromBody); }
    int QueryParamCount() const { return CountOf(TBindingMode::FromURI); }
    int PathParamCount() const { return CountOf(TBindingMode::FromPath); }
    int RequiredPathParamCount() const;
    // The i-th parameter of that binding; EIndexOutOfRange past the last.
    TRestParamDef& GetBodyParam(int index) const { return NthOf(TBindingMode::FromBody, index); }
    TRestParamDef& GetQueryParam(int index) const { return NthOf(TBindingMode::FromURI, index); }
    TRestParamDef& GetPathParam(int index) const { return NthOf(TBindingMode::FromPath, index); }
    TRestParamDef* FindParameter(std::string_view name) const;
    int IndexOfParameter(std::string_view name) const;
    bool HasOutputParams() const;
    // The first parameter of kind Raw; without one, 0 for a stream-parameter action, else -1.
    int ParamStreamIndex() const;
    // Null while no RTTI method is set.
    const Base::TRttiType* ReturnType() const { return FRttiMethod != nullptr ? FRttiMethod->ResultType : nullptr; }
    TRestController* GetController() const;

    static Base::TRttiClass Describe();

private:
    int CountOf(TBindingMode mode) const;
    TRestParamDef& NthOf(TBindingMode mode, int index) const;

    std::string FName;
    std::vector<std::unique_ptr<TRestParamDef>> FParameters;
    // Actions default to POST until SetHttpMethod changes it.
    std::string FHttpMethod = "POST";
    bool FIsParamStream = false;
    // These result flags have no setters, so only TRestAction's own members, such as
    // SetRttiMethod, can change them.
    bool FIsResultStream = false;
    bool FIsResultCriteria = false;
    bool FIsResultSingleObject = false;
    std::string FOperationId;
    TRestRouteInfo FRouteInfo;
    const Base::TRttiMethod* FRttiMethod = nullptr;
};

class TRestController : public TRestModelObject {
public:
    explicit TRestController(std::string name = {}) : FName(std::move(name)) {}

    const std::string& Name() const { return FName; }
    const std::vector<std::unique_ptr<TRestAction>>& Actions() const { return FActions; }
    TRestAction& AddAction(std::unique_ptr<TRestAction> action) { return Adopt(*this, FActions, std::move(action)); }
    // The implementing class, set when the module registers implementations.
    const Base::TRttiClass* ServiceClass() const { return FServiceClass; }
    void SetServiceClass(const Base::TRttiClass* clazz) { FServiceClass = clazz; }
    // FRouteInfo is allocated by its member initializer, so it is set as soon as the controller is
    // constructed.
    TRestRouteInfo& RouteInfo() { return *FRouteInfo; }
    const TRestRouteInfo& RouteInfo() const { return *FRouteInfo; }
    const Base::TRttiInterface* InterfaceType() const { return FInterfaceType; }
    void SetInterfaceType(const Base::TRttiInterface* type) { FInterfaceType = type; }
    // Returns a copy of the interface's name, or an empty string when no interface type is set.
    std::string InterfaceTypeName() const { return FInterfaceType != nullptr ? FInterfaceType->Name : std::string(); }
    TRestAction* FindActionFromRttiMethod(std::string_view methodName) const;
    TRestAction* FindAction(std::string_view name) const;

    static Base::TRttiClass Describe();

private:
    std::string FName;
    std::vector<std::unique_ptr<TRestAction>> FActions;
    const Base::TRttiClass* FServiceClass = nullptr;
    // TRestController::Describe lists this field, while TRestAction::Describe leaves the action's
    // route out.
    std::unique_ptr<TRestRouteInfo> FRouteInfo = std::make_unique<TRestRouteInfo>();
    const Base::TRttiInterface* FInterfaceType = nullptr;
};

}  // namespace Rest

namespace Base {
// The implementing class of a controller, seen by the JSON writer as its qualified name.
template <>
struct TTypeTraits<const TRttiClass*> {
    // Describes the class reference as a named type of unknown kind, so the writer gets its text
    // from Read rather than from any structure.
    static TRttiType Make() {
        TRttiType type = NamedType("TClass", "System.TClass", TTypeKind::Unknown);
        // at is the address of a const TRttiClass* field. A null pointer reads as an empty string,
        // and TRestClassNameConverter writes whatever this returns.
        type.Read = [](const void* at) {
            const TRttiClass* clazz = *static_cast<const TRttiClass* const*>(at);
            return TValue(clazz != nullptr ? clazz->QualifiedName() : std::string());
        };
        return type;
    }
};

template <>
struct TTypeTraits<Rest::TBindingMode> {
    static TRttiType Make() {
        // The names are listed in the enumerators' declaration order; keep the two in step when
        // adding a mode.
        return EnumType<Rest::TBindingMode>("TBindingMode", {"FromBody", "FromURI", "FromPath"});
    }
};
}  // namespace Base
