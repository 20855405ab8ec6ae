#pragma once

#include <firebird/Interface.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "Base.Exceptions.h"

namespace Platform {

// A failure reported by Firebird itself: its own message text (the status vector as
// Firebird formats it), its GDS error code and SQLCODE, and the SQL that was running.
class EFbError : public Base::Exception {
public:
    EFbError(std::string message, int64_t gdsCode, int32_t sqlCode, std::string sql)
        : Base::Exception("EFbError", std::move(message)), FGdsCode(gdsCode), FSqlCode(sqlCode), FSql(std::move(sql)) {}

    int64_t GdsCode() const { return FGdsCode; }
    int32_t SqlCode() const { return FSqlCode; }
    const std::string& Sql() const { return FSql; }

private:
    int64_t FGdsCode;
    int32_t FSqlCode;
    std::string FSql;
};

// A mistake of the caller that this client layer detects before Firebird sees it: an
// unknown parameter or field name, a value that cannot travel in a parameter's type.
QM_DECLARE_EXCEPTION(EFbUsageError, Base::Exception);

Firebird::IMaster* FbMaster();

// The status object every Firebird call of this layer goes through. Firebird's generated
// wrappers call checkException after each call, so no call can go unchecked: the first
// error becomes an EFbError naming the SQL set with SetSql (empty outside statements).
class TFbStatus : public Firebird::BaseStatusWrapper<TFbStatus> {
public:
    TFbStatus();
    ~TFbStatus();
    TFbStatus(const TFbStatus&) = delete;
    TFbStatus& operator=(const TFbStatus&) = delete;

    void SetSql(std::string_view sql) { FSql = sql; }

    static void checkException(TFbStatus* status);

private:
    std::string_view FSql;
};

// Turns a failed status into the exception Firebird's failure is reported with.
EFbError FbErrorFromStatus(Firebird::IStatus* status, std::string_view sql);

// Owners of Firebird handles. Each releases its handle on destruction; the handles that
// stand for server-side state first try to end it (roll back, close, detach) and only
// release the handle when that fails, so a destructor never throws.
struct TFbReleaser {
    template <class T>
    void operator()(T* handle) const {
        if constexpr (std::is_base_of_v<Firebird::IReferenceCounted, T>) {
            handle->release();
        } else {
            handle->dispose();
        }
    }
};
struct TFbTransactionCloser {
    void operator()(Firebird::ITransaction* handle) const;
};
struct TFbCursorCloser {
    void operator()(Firebird::IResultSet* handle) const;
};
struct TFbAttachmentCloser {
    void operator()(Firebird::IAttachment* handle) const;
};

template <class T>
using TFbRef = std::unique_ptr<T, TFbReleaser>;
using TFbTransactionRef = std::unique_ptr<Firebird::ITransaction, TFbTransactionCloser>;
using TFbCursorRef = std::unique_ptr<Firebird::IResultSet, TFbCursorCloser>;
using TFbAttachmentRef = std::unique_ptr<Firebird::IAttachment, TFbAttachmentCloser>;

}  // namespace Platform
