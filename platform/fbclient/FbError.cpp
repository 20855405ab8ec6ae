#include "FbError.h"

#include "FbEnvironment.h"

namespace Platform {

Firebird::IMaster* FbMaster() {
    // Firebird reads its configuration on first use, so the folder is chosen before that.
    static Firebird::IMaster* const master = (FbUseProjectConfig(), Firebird::fb_get_master_interface());
    return master;
}

TFbStatus::TFbStatus() : BaseStatusWrapper(FbMaster()->getStatus()) {}

TFbStatus::~TFbStatus() { status->dispose(); }

void TFbStatus::checkException(TFbStatus* status) {
    if (status->dirty && (status->getState() & Firebird::IStatus::STATE_ERRORS)) {
        throw FbErrorFromStatus(status, status->FSql);
    }
}

EFbError FbErrorFromStatus(Firebird::IStatus* status, std::string_view sql) {
    char text[2048];
    const unsigned length = FbMaster()->getUtilInterface()->formatStatus(text, sizeof text, status);
    const intptr_t* errors = status->getErrors();
    const int64_t gds = errors[0] == isc_arg_gds ? errors[1] : 0;
    return EFbError(std::string(text, length), gds, isc_sqlcode(errors), std::string(sql));
}

namespace {

// Ends a handle's server-side state with a status that does not throw; false on failure.
template <class Call>
bool TryEnd(Call call) {
    Firebird::CheckStatusWrapper status(FbMaster()->getStatus());
    call(&status);
    const bool ok = (status.getState() & Firebird::IStatus::STATE_ERRORS) == 0;
    status.dispose();
    return ok;
}

}  // namespace

void TFbTransactionCloser::operator()(Firebird::ITransaction* handle) const {
    if (!TryEnd([&](auto* s) { handle->rollback(s); })) handle->release();
}

void TFbCursorCloser::operator()(Firebird::IResultSet* handle) const {
    if (!TryEnd([&](auto* s) { handle->close(s); })) handle->release();
}

void TFbAttachmentCloser::operator()(Firebird::IAttachment* handle) const {
    if (!TryEnd([&](auto* s) { handle->detach(s); })) handle->release();
}

}  // namespace Platform
