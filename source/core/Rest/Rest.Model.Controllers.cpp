/*
 * Holds the lookup and counting logic of the controller model. Routes are split into segments and
 * given a priority. Actions derive their result kind from a method signature, and an action's
 * parameters and a controller's actions can be queried. Parameters and actions reach their owner
 * by casting their parent, and names compare with SameText.
 */
#include "Rest.Model.Controllers.h"

#include <algorithm>

#include "Base.Text.h"
#include "Orm.Criteria.Base.h"
#include "Rest.Model.Exceptions.h"

namespace Rest {

void TRestRouteInfo::Process(std::string_view route) {
    FSegments.clear();
    FParamCount = 0;
    FPriority = 0;
    size_t start = 0;
    // Runs until start passes the end, so the piece after the last slash is read; empty pieces
    // from leading, doubled or trailing slashes are skipped.
    while (start <= route.size()) {
        // find returns npos when no slash is left, and min turns that into the end of the route.
        const size_t slash = std::min(route.find('/', start), route.size());
        const std::string_view piece = route.substr(start, slash - start);
        start = slash + 1;
        if (piece.empty()) continue;
        auto segment = std::make_unique<TRestRouteSegment>();
        segment->FValue = std::string(piece);
        // A parameter needs at least one character inside the braces, so "{}" stays a literal
        // segment.
        segment->FIsParam = piece.size() > 2 && piece.front() == '{' && piece.back() == '}';
        const int position = static_cast<int>(FSegments.size());
        if (segment->FIsParam) {
            segment->FParamName = std::string(piece.substr(1, piece.size() - 2));
            ++FParamCount;
        } else if (position <= 16) {
            // Each literal segment sets a bit by its position, earlier ones higher, e.g.
            // "a/{id}/b" sets bits 16 and 14 for priority 81920; literals past position 16 add
            // nothing.
            FPriority |= 1 << (16 - position);
        }
        FSegments.push_back(std::move(segment));
    }
}

TRestAction* TRestParamDef::Action() const { return dynamic_cast<TRestAction*>(FParent); }

void TRestAction::SetRttiMethod(const Base::TRttiMethod& method, const Base::TRttiInterface& contract) {
    FRttiMethod = &method;
    const Base::TRttiType* result = method.ResultType;
    bool byReference = false;
    for (const Base::TRttiParameter& p : method.Parameters) {
        // Any Var or Out parameter stops the result from counting as a single object.
        byReference = byReference || p.Flag == Base::TParamFlag::Var || p.Flag == Base::TParamFlag::Out;
    }
    FIsResultSingleObject = result != nullptr && result->Kind == Base::TTypeKind::Class && !byReference;
    // Stream and criteria results are recognized by identity with their registered types.
    FIsResultStream = result == &Base::TypeOf<Base::TStream*>();
    FIsResultCriteria = result == &Base::TypeOf<Orm::TCriteria*>();
    // A criteria is its own kind of result, not a single object.
    FIsResultSingleObject = FIsResultSingleObject && !FIsResultCriteria;
    FOperationId = contract.Name + "." + method.Name;
}

int TRestAction::CountOf(TBindingMode mode) const {
    int count = 0;
    for (const auto& p : FParameters) count += p->BindingMode() == mode ? 1 : 0;
    return count;
}

TRestParamDef& TRestAction::NthOf(TBindingMode mode, int index) const {
    int seen = 0;
    for (const auto& p : FParameters) {
        if (p->BindingMode() != mode) continue;
        // index counts only the parameters bound by that mode, from zero; an index past the last
        // raises EIndexOutOfRange below.
        if (seen++ == index) return *p;
    }
    throw EIndexOutOfRange("Index out of range");
}

int TRestAction::RequiredPathParamCount() const {
    int count = 0;
    for (const auto& p : FParameters) {
        // A path parameter with a default value is optional and is not counted.
        count += p->BindingMode() == TBindingMode::FromPath && p->DefaultValue().IsEmpty() ? 1 : 0;
    }
    return count;
}

TRestParamDef* TRestAction::FindParameter(std::string_view name) const {
    const int index = IndexOfParameter(name);
    return index >= 0 ? FParameters[static_cast<size_t>(index)].get() : nullptr;
}

int TRestAction::IndexOfParameter(std::string_view name) const {
    for (size_t i = 0; i < FParameters.size(); ++i) {
        if (Base::SameText(FParameters[i]->Name(), name)) return static_cast<int>(i);
    }
    return -1;
}

bool TRestAction::HasOutputParams() const {
    for (const auto& p : FParameters) {
        if (p->Output()) return true;
    }
    return false;
}

int TRestAction::ParamStreamIndex() const {
    for (size_t i = 0; i < FParameters.size(); ++i) {
        if (FParameters[i]->Type() != nullptr && FParameters[i]->Type()->TypeKind() == TXTypeKind::xtRaw) {
            return static_cast<int>(i);
        }
    }
    // With no raw-typed parameter, a stream action answers 0 and any other action answers -1.
    return FIsParamStream ? 0 : -1;
}

TRestController* TRestAction::GetController() const { return dynamic_cast<TRestController*>(FParent); }

TRestAction* TRestController::FindActionFromRttiMethod(std::string_view methodName) const {
    for (const auto& action : FActions) {
        // Matches the underlying method's name, which may differ from an action name set by
        // URIPathSegment; actions with no method are skipped.
        if (action->RttiMethod() != nullptr && Base::SameText(action->RttiMethod()->Name, methodName)) {
            return action.get();
        }
    }
    return nullptr;
}

TRestAction* TRestController::FindAction(std::string_view name) const {
    for (const auto& action : FActions) {
        if (Base::SameText(action->Name(), name)) return action.get();
    }
    return nullptr;
}

}  // namespace Rest
