/*
 * Describes the IReplicateService contract, with its service attributes and the correction method
 * taking Id and marked HTTP GET. The description is registered with the type registry when the
 * unit initialises, so the contract can be discovered.
 */
#include "ReplicateService.h"

#include "Base.Rtti.Builder.h"

namespace App {

namespace {

Base::TRttiInterface DescribeReplicateService() {
    return Base::TInterfaceBuilder<IReplicateService>("ReplicateService", "IReplicateService",
                                                      "{6A1E3C52-94B7-4F0D-8E2A-3B5C7D9F1A24}")
        .Attribute({"ServiceContractAttribute", {}})
        .Attribute({"URIPathSegmentAttribute", {""}})
        .Method("correction", &IReplicateService::correction, {{"Id"}}, {{"HttpGetAttribute", {}}})
        .Build();
}

// Unit initialisation: the contract is present for discovery.
const bool ContractRegistered = (Base::TRttiRegistry::Instance().Register(DescribeReplicateService()), true);

}  // namespace

}  // namespace App
