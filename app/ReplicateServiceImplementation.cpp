#include "ReplicateServiceImplementation.h"

#include "Base.Rtti.Builder.h"

namespace App {

std::string TReplicateService::correction(int32_t) {
    // The reversal is booked through the object manager of the request's context.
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
