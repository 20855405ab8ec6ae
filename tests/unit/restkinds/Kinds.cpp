/*
 * Registers the entity classes of the Kinds namespace with the process-wide type registry,
 * together with the ORM mapping attributes and REST attributes that the model builder reads from
 * each class. The whole set is registered once, inside a call_once, so any test suite can call
 * Describe without worrying about order or repeats. The classes are described member by member.
 * Each registration supplies the column, key and association attributes its class needs, so that
 * the tests can check navigation, inheritance, a composite key, an enumeration and a property
 * member.
 */
#include "Kinds.h"

#include <mutex>

#include "Base.Rtti.Builder.h"
#include "Orm.Mapping.Attributes.h"
#include "Orm.Mapping.Explorer.h"
#include "Rest.Attributes.h"

namespace Kinds {

using Base::TClassBuilder;
using Orm::Column;
using Orm::TColumnProp;

// call_once lets every suite that needs these classes call Describe, and the registrations still
// run exactly once per process, even from several threads.
void Describe() {
    static std::once_flag once;
    std::call_once(once, [] {
        Base::TRttiRegistry& registry = Base::TRttiRegistry::Instance();
        // This required-column flag set is shared by every key column below.
        const Orm::TColumnProps required{TColumnProp::Required};
        // ManyValuedAssociation on FOrders makes the list navigation "Orders". FCode goes through
        // Property rather than Field, and the tests find it under "FCode", not "Code".
        registry.Register(TClassBuilder<TCustomer>("Kinds", "TCustomer")
                              .Attribute(Orm::Entity())
                              .Attribute(Orm::Table("CUSTOMER"))
                              .Attribute(Orm::Id("FID", Orm::TIdGenerator::None))
                              .Field("FID", &TCustomer::FID, {Column("ID", required)})
                              .Field("FName", &TCustomer::FName, {Column("NAME", {}, 40)})
                              .Field("FOrders", &TCustomer::FOrders, {Orm::ManyValuedAssociation()})
                              .Property("FCode", &TCustomer::FCode, {Column("CODE", {}, 5)})
                              .Build());
        // The Required association on FCustomer is what makes the navigation property's Required()
        // true. FStatus has RestProperty but no Column, so it appears in the REST model without a
        // mapped column.
        registry.Register(
            TClassBuilder<TOrder>("Kinds", "TOrder")
                .Attribute(Orm::Entity())
                .Attribute(Orm::Table("ORDERS"))
                .Attribute(Orm::Id("FID", Orm::TIdGenerator::None))
                .Field("FID", &TOrder::FID, {Column("ID", required)})
                .Field("FTotal", &TOrder::FTotal, {Column("TOTAL", {})})
                .Field("FCustomer", &TOrder::FCustomer, {Orm::Association({Orm::TAssociationProp::Required})})
                .Field("FStatus", &TOrder::FStatus, {Rest::RestProperty()})
                .Build());
        // Parent<TOrder> with no Id of its own means the key comes from TOrder. The path segment
        // "Specials" becomes the name of this type's entity set.
        registry.Register(TClassBuilder<TSpecialOrder>("Kinds", "TSpecialOrder")
                              .Parent<TOrder>()
                              .Attribute(Orm::Entity())
                              .Attribute(Rest::URIPathSegment("Specials"))
                              .Field("FPriority", &TSpecialOrder::FPriority, {Column("PRIORITY", {})})
                              .Build());
        // The two Id attributes form a composite key in this order, OrderId then LineNo.
        // Positional key predicates such as "1,2" and canonical URLs follow that order.
        registry.Register(TClassBuilder<TOrderLine>("Kinds", "TOrderLine")
                              .Attribute(Orm::Entity())
                              .Attribute(Orm::Id("FOrderId", Orm::TIdGenerator::None))
                              .Attribute(Orm::Id("FLineNo", Orm::TIdGenerator::None))
                              .Field("FOrderId", &TOrderLine::FOrderId, {Column("ORDER_ID", required)})
                              .Field("FLineNo", &TOrderLine::FLineNo, {Column("LINE_NO", required)})
                              .Field("FQuantity", &TOrderLine::FQuantity, {Column("QUANTITY", {})})
                              .Build());
        // The one-letter class name is registered as it stands; its entity type name stays "T".
        registry.Register(TClassBuilder<T>("Kinds", "T")
                              .Attribute(Orm::Entity())
                              .Attribute(Orm::Id("FID", Orm::TIdGenerator::None))
                              .Field("FID", &T::FID, {Column("ID", required)})
                              .Build());
    });
}

}  // namespace Kinds
