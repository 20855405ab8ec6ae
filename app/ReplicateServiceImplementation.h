/*
 * Declares TReplicateService, the registered implementation of the correction contract.
 */
#pragma once

#include <string>

#include "Base.Rtti.h"
#include "ReplicateService.h"

namespace App {

class TReplicateService : public Base::TObject, public IReplicateService {
public:
    std::string correction(int32_t Id) override;
};

}  // namespace App
