#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Rest.Model.h"
#include "Web.Uri.h"

namespace Rest {

enum class TRestResourceType {
    Error,
    EntitySet,
    Entity,
    SimpleProperty,
    CollectionProperty,
    EntityProperty,
    StreamProperty,
    PropertyValue,
    Metadata,
    ServiceDocument,
    Reference,
    Action,
    EntitySchema,
    Model,
};

struct TNavigationPathItem {
    TRestNavigationProperty* FNavProp = nullptr;
};

// The entity reached by a path: a key (empty for a whole set) and the single-valued
// navigation steps taken from it.
struct TResourcePath {
    std::vector<TNavigationPathItem> FNavPath;
    std::string FKey;
};

// A service operation the path matches, with the path parameter texts it collected.
struct TRestActionInfo {
    TRestAction* FAction = nullptr;
    std::vector<std::string> FPathParams;
};

struct TRestControllerInfo {
    TRestController* FController = nullptr;
};

// What the path of one request names, found from the segments after the module's base
// URL. Classifying never raises: a path that names nothing is of kind Error with the status
// and message to answer with. Keys are kept as text; converting them is the operation's job.
class TRestResourceInfo {
public:
    TRestResourceInfo(const TRestBaseModel& model, bool enableEntityKeyAsSegment, std::vector<std::string> segments);

    // Classifies the path; only the first call does anything.
    void Solve();

    TRestResourceType ResourceType() const { return FResourceType; }
    TRestEntitySet* EntitySet() const { return FEntitySet; }
    // The key text of the entity; empty for a set or when no entity is named.
    const std::string& Key() const;
    const std::vector<TNavigationPathItem>& NavPath() const;
    int PathCount() const { return static_cast<int>(FPath.size()); }
    TRestSimpleProperty* FinalProp() const { return FFinalProp; }
    TRestNavigationProperty* FinalCollection() const { return FFinalCollection; }
    TRestNavigationProperty* ReferenceNavProp() const { return FReferenceNavProp; }
    bool IsCount() const { return FIsCount; }
    const std::vector<TRestActionInfo>& Actions() const { return FActions; }
    int32_t ErrorCode() const { return FErrorCode; }
    const std::string& ErrorMessage() const { return FErrorMessage; }

private:
    void SolveSetPart();
    void SolvePropertyPart(const TRestEntityType& entityType);
    void SolveNavigation(TRestNavigationProperty& navProp);
    void SolveAction();
    void MatchControllers();
    void MatchActions();
    // True when the route matches the path's leading segments; its parameter texts are
    // then in FTempPathParams.
    bool MatchRoute(const TRestRouteInfo& route);
    void SetError(int32_t errorCode, std::string message);
    bool NextIs(std::string_view keyword) const;

    Web::TUriSegmentStack FSegments;
    std::vector<TResourcePath> FPath;
    const TRestBaseModel& FModel;
    TRestResourceType FResourceType = TRestResourceType::Error;
    TRestEntitySet* FEntitySet = nullptr;
    TRestNavigationProperty* FReferenceNavProp = nullptr;
    TRestSimpleProperty* FFinalProp = nullptr;
    TRestNavigationProperty* FFinalCollection = nullptr;
    std::vector<TRestActionInfo> FActions;
    std::vector<TRestControllerInfo> FControllers;
    std::string FErrorMessage;
    int32_t FErrorCode = 0;
    bool FSolved = false;
    bool FIsCount = false;
    bool FEnableEntityKeyAsSegment;
    std::vector<std::string> FTempPathParams;
};

}  // namespace Rest
