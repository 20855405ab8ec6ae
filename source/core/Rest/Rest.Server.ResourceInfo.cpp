/*
 * Classifies a request path by consuming a stack of URI segments. An empty path is the service
 * document, a lone "$metadata" or "$model" a keyword resource, and otherwise the first segment
 * must name an entity set, with or without a key, followed by optional property, "$value",
 * navigation, "$ref", "$count" or "$schema" steps. A path that names no entity set is matched
 * against the routes of the model's controllers and actions, keeping only the highest priority.
 * Each step pops the segments it uses, and a path that fits nothing is marked through SetError
 * rather than raising. Only one path item is ever added, and Key and NavPath read the first.
 */
#include "Rest.Server.ResourceInfo.h"

#include "Base.Text.h"
#include "Rest.Utils.h"

namespace Rest {

using Base::Format;
using Base::SameText;

namespace {

const std::string kTooManyAfterProperty = "Too many path segments after property resource";

}  // namespace

TRestResourceInfo::TRestResourceInfo(const TRestBaseModel& model, bool enableEntityKeyAsSegment,
                                     std::vector<std::string> segments)
    : FSegments(std::move(segments)), FModel(model), FEnableEntityKeyAsSegment(enableEntityKeyAsSegment) {}

// A static empty string is returned when no path item exists, so the reference stays valid after
// the call.
const std::string& TRestResourceInfo::Key() const {
    static const std::string none;
    return FPath.empty() ? none : FPath.front().FKey;
}

const std::vector<TNavigationPathItem>& TRestResourceInfo::NavPath() const {
    static const std::vector<TNavigationPathItem> none;
    return FPath.empty() ? none : FPath.front().FNavPath;
}

void TRestResourceInfo::SetError(int32_t errorCode, std::string message) {
    FResourceType = TRestResourceType::Error;
    FErrorCode = errorCode;
    FErrorMessage = std::move(message);
}

// Letter case is ignored; an empty stack never matches.
bool TRestResourceInfo::NextIs(std::string_view keyword) const {
    return FSegments.Count() > 0 && SameText(FSegments.Peek(), keyword);
}

void TRestResourceInfo::Solve() {
    if (FSolved) return;
    // Set before any work, so a repeated call returns at once with the first result.
    FSolved = true;
    FResourceType = TRestResourceType::Error;
    if (FSegments.Count() == 0) {
        FResourceType = TRestResourceType::ServiceDocument;
        return;
    }
    // Only as the sole segment: "$metadata/x" falls through to the entity-set lookup and then to
    // action matching.
    if (FSegments.Count() == 1 && NextIs("$metadata")) {
        FResourceType = TRestResourceType::Metadata;
        return;
    }
    if (FSegments.Count() == 1 && NextIs("$model")) {
        FResourceType = TRestResourceType::Model;
        return;
    }
    std::string name, key;
    // When the first segment splits into a set name and a key, the rest of the path goes straight
    // to the property part, so "$count" or "$schema" after a keyed set is not recognised.
    if (TRestUtils::GetNameAndKey(FSegments.Peek(), name, key)) {
        FEntitySet = FModel.FindEntitySet(name);
        if (FEntitySet == nullptr) {
            SetError(404, Format("Unknown entity set \"%s\"", {name}));
            return;
        }
        FSegments.Pop();
        FPath.push_back({{}, key});
        SolvePropertyPart(*FEntitySet->EntityType());
        return;
    }
    // A bare set name adds a path item with an empty key, which Key then reports for the whole
    // set.
    FEntitySet = FModel.FindEntitySet(FSegments.Peek());
    if (FEntitySet != nullptr) {
        FSegments.Pop();
        FPath.emplace_back();
        SolveSetPart();
        return;
    }
    // Nothing has been popped here, so actions are matched against the whole path.
    SolveAction();
}

void TRestResourceInfo::SolveSetPart() {
    const int left = FSegments.Count();
    if (left == 0) {
        FResourceType = TRestResourceType::EntitySet;
    } else if (left == 1 && NextIs("$count")) {
        FSegments.Pop();
        FResourceType = TRestResourceType::EntitySet;
        FIsCount = true;
    } else if (left == 1 && NextIs("$schema")) {
        FSegments.Pop();
        FResourceType = TRestResourceType::EntitySchema;
    } else if (FEnableEntityKeyAsSegment) {
        std::string key;
        const size_t keyCount = FEntitySet->EntityType()->KeyScalarProperties().size();
        for (size_t i = 0; i < keyCount; ++i) {
            if (i > 0) key += ',';
            if (FSegments.Count() > 0) key += FSegments.Pop();
        }
        FPath.back().FKey = std::move(key);
        SolvePropertyPart(*FEntitySet->EntityType());
    } else {
        SetError(404, "Unknown entity set operation");
    }
}

void TRestResourceInfo::SolvePropertyPart(const TRestEntityType& entityType) {
    if (FSegments.Count() == 0) {
        // With no segments left, the entity itself is named, or, once a navigation step was taken,
        // the entity reached through it.
        FResourceType = FPath.back().FNavPath.empty() ? TRestResourceType::Entity : TRestResourceType::EntityProperty;
        return;
    }
    const std::string segment = FSegments.Pop();
    if (TRestSimpleProperty* prop = entityType.FindProperty(segment)) {
        const bool stream = prop->GetTypeKind() == TXTypeKind::xtStream;
        if (FSegments.Count() == 0) {
            FFinalProp = prop;
            FResourceType = stream ? TRestResourceType::StreamProperty : TRestResourceType::SimpleProperty;
        } else if (FSegments.Count() == 1 && NextIs("$value") && !stream) {
            FSegments.Pop();
            FFinalProp = prop;
            FResourceType = TRestResourceType::PropertyValue;
        } else {
            SetError(400, kTooManyAfterProperty);
        }
        return;
    }
    if (TRestNavigationProperty* navProp = entityType.FindNavigationProperty(segment)) {
        SolveNavigation(*navProp);
        return;
    }
    SetError(404, Format("Unknown path resource \"%s\"", {segment}));
}

void TRestResourceInfo::SolveNavigation(TRestNavigationProperty& navProp) {
    // "$ref" must be the last segment.
    if (NextIs("$ref")) {
        FSegments.Pop();
        if (FSegments.Count() > 0) {
            SetError(400, "Too many path segments after $ref");
            return;
        }
        FReferenceNavProp = &navProp;
        FResourceType = TRestResourceType::Reference;
        return;
    }
    // A single-valued navigation adds one step and must end the path, so "Orders(1)/Customer/Name"
    // is answered 404 naming "Name".
    if (!navProp.IsList()) {
        FPath.back().FNavPath.push_back({&navProp});
        if (FSegments.Count() > 0) {
            SetError(404, Format("Unknown path resource \"%s\"", {FSegments.Peek()}));
            return;
        }
        FResourceType = TRestResourceType::EntityProperty;
        return;
    }
    const int left = FSegments.Count();
    // A collection navigation must end the path or be followed by "$count" alone; the flag records
    // which.
    if (left == 0 || (left == 1 && NextIs("$count"))) {
        FIsCount = left == 1;
        FFinalCollection = &navProp;
        FResourceType = TRestResourceType::CollectionProperty;
        return;
    }
    SetError(400, kTooManyAfterProperty);
}

void TRestResourceInfo::SolveAction() {
    MatchControllers();
    MatchActions();
    if (FActions.empty()) {
        // The message lists every remaining segment, since action matching pops none.
        SetError(404, Format("Unknown path \"%s\"", {FSegments.ToString()}));
        return;
    }
    FResourceType = TRestResourceType::Action;
}

// Compares route segments with the path's leading segments by position, without popping. Literals
// compare ignoring case; a parameter segment needs non-empty text. A path longer than the route
// still matches here.
bool TRestResourceInfo::MatchRoute(const TRestRouteInfo& route) {
    FTempPathParams.clear();
    const auto& segments = route.Segments();
    for (size_t i = 0; i < segments.size(); ++i) {
        const bool present = static_cast<int>(i) < FSegments.Count();
        const std::string text = FSegments.Peek(static_cast<int>(i));
        if (segments[i]->IsParam()) {
            if (text.empty()) return false;
            FTempPathParams.push_back(text);
        } else if (!present || !SameText(segments[i]->Value(), text)) {
            return false;
        }
    }
    return true;
}

void TRestResourceInfo::MatchControllers() {
    FControllers.clear();
    // Only controllers of the highest priority seen are kept. Since best starts at 0, a negative
    // priority never matches; with matches at priorities 0, 2 and 2, the two at 2 remain.
    int32_t best = 0;
    for (const auto& schema : FModel.Schemas()) {
        for (const auto& controller : schema->Controllers()) {
            const int32_t priority = controller->RouteInfo().Priority();
            if (priority < best || !MatchRoute(controller->RouteInfo())) continue;
            if (priority > best) {
                FControllers.clear();
                best = priority;
            }
            FControllers.push_back({controller.get()});
        }
    }
}

void TRestResourceInfo::MatchActions() {
    FActions.clear();
    int32_t best = 0;
    for (const TRestControllerInfo& info : FControllers) {
        for (const auto& action : info.FController->Actions()) {
            const TRestRouteInfo& route = action->RouteInfo();
            if (route.Priority() < best || !MatchRoute(route)) continue;
            if (route.Priority() > best) {
                FActions.clear();
                best = route.Priority();
            }
            // Non-empty segments past the end of the route become extra parameter texts, appended
            // after those MatchRoute collected: route "orders/{id}" on path "orders/5/x" gives
            // ["5", "x"].
            for (int i = static_cast<int>(route.Segments().size()); i < FSegments.Count(); ++i) {
                if (std::string extra = FSegments.Peek(i); !extra.empty()) FTempPathParams.push_back(std::move(extra));
            }
            const int count = static_cast<int>(FTempPathParams.size());
            // An action is kept only if the number of texts lies between its required and total
            // path parameter counts; in the example above an action with one path parameter is
            // dropped, one with two is kept.
            if (count >= action->RequiredPathParamCount() && count <= action->PathParamCount()) {
                FActions.push_back({action.get(), FTempPathParams});
            }
        }
    }
}

}  // namespace Rest
