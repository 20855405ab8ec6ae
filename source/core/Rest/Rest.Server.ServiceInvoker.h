#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "Rest.Server.ActionParams.h"
#include "Rest.Server.ResourceInfo.h"

namespace Rest {

class TRestRequestHandler;

// One call of a service operation for one request: creates the implementation, binds the
// parameters from the path, the query string and the body, calls the method and writes
// what it returned.
class TRestServiceInvoker {
public:
    TRestServiceInvoker(TRestRequestHandler& handler, const TRestActionInfo& info);
    void Invoke();

private:
    std::unique_ptr<Base::TObject> CreateService() const;
    void BindPathParams();
    void BindQueryParams();
    void BindBodyParams();
    void BindUrlText(const TRestParamDef& param, std::string_view text);
    std::vector<Base::TValue> Arguments() const;
    // Whether the answer is a body of the payload format, which the client must accept.
    bool WritesPayload() const;
    void WriteResult(const Base::TValue& result, const std::vector<Base::TValue>& args);
    void WriteStream(Base::TStream* stream);
    void WriteValue(const Base::TValue& result, const std::vector<Base::TValue>& args);

    TRestRequestHandler& FHandler;
    const TRestActionInfo& FInfo;
    const TRestAction& FAction;
    TRestActionParams FParams;
};

}  // namespace Rest
