#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Rest.Server.ActionParams.h"
#include "Rest.Server.Idempotency.h"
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
    // The body of a value result; sets the response's content type.
    std::string RenderValue(const Base::TValue& result, const std::vector<Base::TValue>& args);
    Base::TValue Call(Base::TObject& service, std::vector<Base::TValue>& args);

    // A call with an "Idempotency-Key": the answer is stored with the effect, in one
    // transaction, and a repeat of the request gets it again without a second effect.
    void InvokeKeyed(Base::TObject& service, std::vector<Base::TValue>& args, const std::string& key);
    // 400 for a key this server cannot keep, or an operation whose answer it cannot store.
    void CheckKeyed(const std::string& key) const;
    // What the request asks for: the operation and every argument it was given.
    std::string Fingerprint(const std::vector<Base::TValue>& args) const;
    void Replay(const TRestStoredAnswer& stored, const std::string& fingerprint);
    void Send(const TRestStoredAnswer& answer);

    TRestRequestHandler& FHandler;
    const TRestActionInfo& FInfo;
    const TRestAction& FAction;
    TRestActionParams FParams;
};

}  // namespace Rest
