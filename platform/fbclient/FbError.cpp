#include "FbError.h"

#include <algorithm>
#include <span>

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
    const std::string message(text, length);
    const Base::TStoreRefusal refusal = FbRefusal(errors);
    return EFbError(message, gds, isc_sqlcode(errors), std::string(sql), FbConnectionLost(errors), refusal,
                    refusal == Base::TStoreRefusal::None ? std::string() : FbRefusedColumn(message));
}

namespace {

// Whether any GDS code of the vector is one of `codes`. The vector is a list of (kind,
// value...) clusters ending at isc_arg_end; strings and numbers take one value,
// Interbase-style counted strings two.
bool HasCode(const intptr_t* errors, std::span<const intptr_t> codes) {
    for (const intptr_t* at = errors; *at != isc_arg_end;) {
        const intptr_t kind = *at++;
        if (kind == isc_arg_gds && std::ranges::find(codes, *at) != codes.end()) return true;
        at += kind == isc_arg_cstring ? 2 : 1;
    }
    return false;
}

}  // namespace

bool FbConnectionLost(const intptr_t* errors) {
    static constexpr intptr_t LostCodes[] = {
        isc_network_error,          isc_net_read_err,  isc_net_write_err, isc_net_server_shutdown,
        isc_lost_db_connection,     isc_conn_lost,     isc_shutdown,      isc_shutinprog,
        isc_att_shutdown,           isc_bad_db_handle, isc_unavailable,   isc_net_connect_err,
        isc_net_connect_listen_err,
    };
    return HasCode(errors, LostCodes);
}

Base::TStoreRefusal FbRefusal(const intptr_t* errors) {
    static constexpr intptr_t LockCodes[] = {isc_lock_timeout};
    static constexpr intptr_t TooLongCodes[] = {isc_string_truncation};
    static constexpr intptr_t RangeCodes[] = {isc_numeric_out_of_range, isc_datetime_range_exceeded};
    static constexpr intptr_t ConstraintCodes[] = {
        isc_not_valid,
        isc_not_valid_for,
        isc_not_valid_for_var,
        isc_no_dup,
        isc_unique_key_violation,
        isc_check_constraint,
        isc_foreign_key,
        isc_foreign_key_target_doesnt_exist,
        isc_foreign_key_references_present,
    };
    // The lock first: a lock time-out on a row another transaction changes also reports
    // the update conflict behind it.
    if (HasCode(errors, LockCodes)) return Base::TStoreRefusal::LockTimeout;
    if (HasCode(errors, TooLongCodes)) return Base::TStoreRefusal::TooLong;
    if (HasCode(errors, RangeCodes)) return Base::TStoreRefusal::OutOfRange;
    if (HasCode(errors, ConstraintCodes)) return Base::TStoreRefusal::Constraint;
    return Base::TStoreRefusal::None;
}

namespace {

// Reads the identifier quoted at the start of `text` (`"A""B"` reads A"B) into `name`; the
// number of characters it takes, 0 when none is quoted there.
size_t ReadQuotedName(std::string_view text, std::string& name) {
    name.clear();
    if (text.empty() || text.front() != '"') return 0;
    for (size_t at = 1; at < text.size(); ++at) {
        if (text[at] != '"') {
            name += text[at];
        } else if (at + 1 < text.size() && text[at + 1] == '"') {
            name += '"';
            ++at;
        } else {
            return at + 1;
        }
    }
    name.clear();
    return 0;
}

}  // namespace

std::string FbRefusedColumn(std::string_view message) {
    static constexpr std::string_view ValidationMark = "for column ";
    static constexpr std::string_view KeyMark = "key value is (";
    std::string name;
    if (const auto at = message.find(ValidationMark); at != std::string_view::npos) {
        // "TABLE"."COLUMN": the column follows the table's name and a dot.
        std::string_view rest = message.substr(at + ValidationMark.size());
        const size_t table = ReadQuotedName(rest, name);
        if (table == 0 || rest.substr(table, 1) != ".") return {};
        ReadQuotedName(rest.substr(table + 1), name);
    } else if (const auto key = message.find(KeyMark); key != std::string_view::npos) {
        ReadQuotedName(message.substr(key + KeyMark.size()), name);
    }
    return name;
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
