#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Base.Rtti.h"

// Small entity classes with what the transaction lacks: navigation properties in both
// directions, inheritance, a composite key, an enumeration, a one-letter class name and a
// member that is a property rather than a field.
namespace Kinds {

enum class TOrderStatus { Open, Shipped, Cancelled };

class TOrder;

class TCustomer : public Base::TObject {
public:
    int32_t FID = 0;
    std::string FName;
    std::vector<TOrder*> FOrders;
    std::string FCode;  // described as a property named "FCode"
};

class TOrder : public Base::TObject {
public:
    int32_t FID = 0;
    double FTotal = 0;
    TCustomer* FCustomer = nullptr;
    TOrderStatus FStatus = TOrderStatus::Open;
};

class TSpecialOrder : public TOrder {
public:
    int32_t FPriority = 0;
};

class TOrderLine : public Base::TObject {
public:
    int32_t FOrderId = 0;
    int32_t FLineNo = 0;
    int32_t FQuantity = 0;
};

class T : public Base::TObject {
public:
    int32_t FID = 0;
};

// Registers the classes with the type registry, once.
void Describe();

}  // namespace Kinds

namespace Base {
template <>
struct TTypeTraits<Kinds::TOrderStatus> {
    static TRttiType Make() { return EnumType<Kinds::TOrderStatus>("TOrderStatus", {"Open", "Shipped", "Cancelled"}); }
};
}  // namespace Base
