#pragma once

#include <string>

#include "Base.Rtti.h"

namespace Orm {

// What the mapping needs to know about one mapped member, resolved once: its declared
// type, whether that is a Nullable<T> and, if so, T and the FValue/FHasValue fields.
class TRttiOptimization {
public:
    explicit TRttiOptimization(const Base::TRttiField& member);

    const Base::TRttiField& Member() const { return *FMember; }
    Base::TMemberKind MemberKind() const { return FMember->Kind; }
    const std::string& MemberName() const { return FMember->Name; }
    const Base::TRttiType& MemberType() const { return *FMember->Type; }
    const Base::TRttiType& RealType() const { return *FRealType; }
    bool IsNullable() const { return FValueField != nullptr; }
    const Base::TRttiField* NullableValueField() const { return FValueField; }
    const Base::TRttiField* NullableHasValueField() const { return FHasValueField; }

    static bool IsNullableType(const Base::TRttiType& type);

private:
    const Base::TRttiField* FMember;
    const Base::TRttiType* FRealType;
    const Base::TRttiField* FValueField = nullptr;
    const Base::TRttiField* FHasValueField = nullptr;
};

}  // namespace Orm
