/*
 * Finds the type a mapped member really holds. A record whose qualified name contains Nullable and
 * that has both FValue and FHasValue fields is unwrapped. Nested wrappers are unwrapped again
 * until a plain type remains.
 */
#include "Orm.Mapping.Optimization.h"

namespace Orm {

bool TRttiOptimization::IsNullableType(const Base::TRttiType& type) {
    return type.Kind == Base::TTypeKind::Record && type.QualifiedName.find("Nullable") != std::string::npos &&
           type.FindField("FValue") != nullptr && type.FindField("FHasValue") != nullptr;
}

TRttiOptimization::TRttiOptimization(const Base::TRttiField& member) : FMember(&member), FRealType(member.Type) {
    if (IsNullableType(*member.Type)) {
        FValueField = member.Type->FindField("FValue");
        FHasValueField = member.Type->FindField("FHasValue");
        FRealType = FValueField->Type;
        // Nested wrappers are unwrapped only to set FRealType. FValueField and FHasValueField
        // still point into the outermost wrapper.
        while (IsNullableType(*FRealType)) {
            FRealType = FRealType->FindField("FValue")->Type;
        }
    }
}

}  // namespace Orm
