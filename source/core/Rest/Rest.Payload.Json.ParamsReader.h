#pragma once

#include <memory>

#include "Base.Json.Reader.h"
#include "Rest.Json.Converters.h"
#include "Rest.Payload.Reader.h"

namespace Rest {

// Reads a service operation's body parameters: the whole body for a single object
// parameter, else the members of one JSON object, matched to parameters by name in any
// letter case ("value" also names a single body parameter). Members that name no body
// parameter are skipped. Every object the read creates goes to the request's objects.
class TJsonParamsReader final : public TRestPayloadReader, public IParamsReader {
public:
    TJsonParamsReader(Base::TStream& AStream, std::unordered_set<Base::TObject*>& AManagedObjects,
                      TRestOrmModel& AModel, std::string ABaseUrl);

    std::string ContentType() const override { return "application/json"; }
    void ReadParams(const TRestAction& Action, IRestActionParams& Params) override;
    void SetUnknownMemberHandling(Base::TUnknownMemberHandling Value) override {
        FConverters.EntityFactory().UnknownMemberHandling = Value;
    }

private:
    void ReadParam(const TRestParamDef& Param, IRestActionParams& Params);
    const TRestParamDef* BodyParamNamed(const TRestAction& Action, const std::string& Name) const;

    Base::TJsonReader FReader;
    TRestJsonConverters FConverters;
};

}  // namespace Rest
