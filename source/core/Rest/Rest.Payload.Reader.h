#pragma once

#include <string>
#include <unordered_set>

#include "Base.Json.BaseObjectConverter.h"
#include "Base.Stream.h"
#include "Rest.Model.h"
#include "Rest.Server.ActionParams.h"

namespace Rest {

class IPayloadReader {
public:
    virtual ~IPayloadReader() = default;
    virtual std::string ContentType() const = 0;
};

class IParamsReader : public IPayloadReader {
public:
    // Reads the body parameters of Action from the body into Params, by name.
    virtual void ReadParams(const TRestAction& Action, IRestActionParams& Params) = 0;
    // How members of objects read as parameter values that name nothing are taken.
    virtual void SetUnknownMemberHandling(Base::TUnknownMemberHandling Value) = 0;
};

// What every payload reader holds: the request body (not owned), the request's objects to
// free at its end (not owned), the model and the base URL.
class TRestPayloadReader {
public:
    TRestPayloadReader(Base::TStream& AStream, std::unordered_set<Base::TObject*>& AManagedObjects,
                       TRestOrmModel& AModel, std::string ABaseUrl)
        : FStream(AStream), FManagedObjects(AManagedObjects), FModel(AModel), FBaseUrl(std::move(ABaseUrl)) {}
    virtual ~TRestPayloadReader() = default;

protected:
    Base::TStream& FStream;
    std::unordered_set<Base::TObject*>& FManagedObjects;
    TRestOrmModel& FModel;
    std::string FBaseUrl;
};

}  // namespace Rest
