#include "ReplicateServiceImplementation.h"

#include "Base.Rtti.Builder.h"
#include "EntitiesUnit.h"
#include "Orm.Criteria.Linq.h"
#include "Rest.Exceptions.h"
#include "Rest.Server.RequestHandler.h"

namespace App {

std::string TReplicateService::correction(int32_t Id) {
    Rest::TRestOperationContext& context = *Rest::TRestOperationContext::Current();
    Orm::TObjectManager& manager = context.CreateManager(Orm::TMappingExplorer::Default());
    // The request frees the list; the rows in it belong to the manager.
    const auto& list = context.Handler().Manage(std::make_unique<Base::TList<TTRX_DEP*>>(
        manager.Find<TTRX_DEP>()->Where(Orm::Linq["ID"] == Id).List<TTRX_DEP>()));
    if (list.Items.empty()) throw Rest::ERestHttpException(403, "data not found");

    const TTRX_DEP& corrected = *list.Items.front();
    auto reversal = std::make_unique<TTRX_DEP>();
    // Negation, not subtraction from zero: a zero amount is reversed as -0.
    reversal->SetPRICE_VAL(-corrected.PRICE_VAL());
    reversal->SetDATE_TRX(Base::TDateTime::Now());
    reversal->SetEMAIL(corrected.EMAIL());
    reversal->SetDESCRIPTION(corrected.DESCRIPTION());
    reversal->SetCHANNEL(corrected.CHANNEL());
    reversal->SetID_TRX_CORRECTION(corrected.ID());
    // Inserted and committed in a transaction of its own, its identifier drawn from the
    // generator; the manager keeps it.
    manager.Save(std::move(reversal));
    return {};
}

namespace {

Base::TRttiClass DescribeReplicateServiceImplementation() {
    return Base::TClassBuilder<TReplicateService>("ReplicateServiceImplementation", "TReplicateService")
        .Attribute({"ServiceImplementationAttribute", {}})
        .Implements<IReplicateService>()
        .Build();
}

// Unit initialisation: the implementation is present for discovery.
const bool ImplementationRegistered =
    (Base::TRttiRegistry::Instance().Register(DescribeReplicateServiceImplementation()), true);

}  // namespace

}  // namespace App
