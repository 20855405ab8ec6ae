#pragma once

#include <cstdint>
#include <string>

namespace App {

// The correction service contract: books the reversal of a transaction.
class IReplicateService {
public:
    virtual ~IReplicateService() = default;
    virtual std::string correction(int32_t Id) = 0;
};

}  // namespace App
