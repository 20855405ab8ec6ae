#include "FbError.h"

#include <algorithm>
#include <iterator>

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
        EFbError error = FbErrorFromStatus(status, status->FSql);
        status->FConnectionLost = status->FConnectionLost || error.ConnectionLost();
        throw error;
    }
}

EFbError FbErrorFromStatus(Firebird::IStatus* status, std::string_view sql) {
    char text[2048];
    const unsigned length = FbMaster()->getUtilInterface()->formatStatus(text, sizeof text, status);
    const intptr_t* errors = status->getErrors();
    const int64_t gds = errors[0] == isc_arg_gds ? errors[1] : 0;
    return EFbError(std::string(text, length), gds, isc_sqlcode(errors), std::string(sql), FbConnectionLost(errors));
}

bool FbConnectionLost(const intptr_t* errors) {
    static constexpr intptr_t LostCodes[] = {
        isc_network_error,          isc_net_read_err,  isc_net_write_err, isc_net_server_shutdown,
        isc_lost_db_connection,     isc_conn_lost,     isc_shutdown,      isc_shutinprog,
        isc_att_shutdown,           isc_bad_db_handle, isc_unavailable,   isc_net_connect_err,
        isc_net_connect_listen_err,
    };
    // The vector is a list of (kind, value...) clusters ending at isc_arg_end; strings
    // and numbers take one value, Interbase-style counted strings two.
    for (const intptr_t* at = errors; *at != isc_arg_end;) {
        const intptr_t kind = *at++;
        if (kind == isc_arg_gds && std::ranges::find(LostCodes, *at) != std::end(LostCodes)) return true;
        at += kind == isc_arg_cstring ? 2 : 1;
    }
    return false;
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
