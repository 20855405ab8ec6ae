#pragma once

#include <firebird/Interface.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "Base.Exceptions.h"
#include "Base.StoreRefusal.h"

namespace Platform {

// A failure reported by Firebird itself: its own message text (the status vector as
// Firebird formats it), its GDS error code and SQLCODE, the SQL that was running, whether
// the failure ended the connection rather than one statement, and what kind of refusal it is
// with the column it names.
class EFbError : public Base::Exception, public Base::IStoreRefusal {
public:
    EFbError(std::string message, int64_t gdsCode, int32_t sqlCode, std::string sql, bool connectionLost = false,
             Base::TStoreRefusal refusal = Base::TStoreRefusal::None, std::string refusedColumn = {})
        : Base::Exception("EFbError", std::move(message)),
          FGdsCode(gdsCode),
          FSqlCode(sqlCode),
          FSql(std::move(sql)),
          FConnectionLost(connectionLost),
          FRefusal(refusal),
          FRefusedColumn(std::move(refusedColumn)) {}

    int64_t GdsCode() const { return FGdsCode; }
    int32_t SqlCode() const { return FSqlCode; }
    const std::string& Sql() const { return FSql; }
    bool ConnectionLost() const override { return FConnectionLost; }
    Base::TStoreRefusal Refusal() const override { return FRefusal; }
    const std::string& RefusedColumn() const override { return FRefusedColumn; }

private:
    int64_t FGdsCode;
    int32_t FSqlCode;
    std::string FSql;
    bool FConnectionLost;
    Base::TStoreRefusal FRefusal;
    std::string FRefusedColumn;
};

// Whether a status vector reports the loss of the connection itself: the network failed,
// the attachment is gone, or the server or database was shut down. Any code in the vector
// counts, since Firebird often reports a generic failure first and the cause after it.
// Failures of one statement (constraints, conversions, syntax) do not.
bool FbConnectionLost(const intptr_t* errors);
// The refusal a status vector reports, judged by every code in it as above.
Base::TStoreRefusal FbRefusal(const intptr_t* errors);
// The column Firebird's message names in a refusal: the one of a validation error
// (`for column "TABLE"."COLUMN"`) or the first of a duplicate key (`key value is ("COLUMN"
// = ...`); empty when it names none.
std::string FbRefusedColumn(std::string_view message);

// A mistake of the caller that this client layer detects before Firebird sees it: an
// unknown parameter or field name, a value that cannot travel in a parameter's type.
QM_DECLARE_EXCEPTION(EFbUsageError, Base::Exception);

// A value this client layer cannot send in its parameter's type: a text longer than the
// column could hold in any encoding, a number beyond the type's range. Firebird would refuse
// it just the same, and it is told apart the same way.
class EFbValueRefused : public EFbUsageError, public Base::IStoreRefusal {
public:
    EFbValueRefused(Base::TStoreRefusal refusal, std::string message)
        : EFbUsageError("EFbValueRefused", std::move(message)), FRefusal(refusal) {}
    Base::TStoreRefusal Refusal() const override { return FRefusal; }
    const std::string& RefusedColumn() const override { return FNoColumn; }

private:
    Base::TStoreRefusal FRefusal;
    std::string FNoColumn;
};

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
    // A failure raised through this status lost the connection (see FbConnectionLost);
    // it stays set until cleared, as the connection stays unusable.
    bool ConnectionLost() const { return FConnectionLost; }
    void ClearConnectionLost() { FConnectionLost = false; }

    static void checkException(TFbStatus* status);

private:
    std::string_view FSql;
    bool FConnectionLost = false;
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
