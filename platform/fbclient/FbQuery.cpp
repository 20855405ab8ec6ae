#include "FbQuery.h"

#include "Base.Text.h"
#include "WorkerPool.h"

namespace Platform {

TFbQuery::TFbQuery(std::shared_ptr<TFbConnection> connection) : FConnection(std::move(connection)) {}

TFbQuery::~TFbQuery() {
    // Closing handles in a destructor must not throw: an unfinished own transaction is
    // rolled back by its owner. A query is often let go standing on its row (the one row
    // of a generator): its cursor is closed through the connection's status, as Close()
    // does, for the owner's own status object costs an allocation every time; should that
    // close fail, the owner tries again and releases the handle.
    try {
        CloseCursor();
    } catch (...) {
    }
    FCursor.reset();
    Release();
    FOwnTransaction.reset();
}

const std::string& TFbQuery::SQL() const {
    static const std::string none;
    return FStatement ? FStatement->Sql : none;
}

void TFbQuery::SetSQL(std::string_view sql) {
    Close();
    FStatement = FConnection->Statement(sql);
    FParams.clear();
    FParams.resize(FStatement->Text.ParamNames.size());
    if (FArraySize > 1) SetArraySize(FArraySize);
}

TFbParam* TFbQuery::FindParam(std::string_view name) {
    for (size_t i = 0; i < FParams.size(); ++i) {
        const std::string& paramName = FStatement->Text.ParamNames[i];
        if (!paramName.empty() && Base::SameText(paramName, name)) return &FParams[i];
    }
    return nullptr;
}

TFbParam& TFbQuery::ParamByName(std::string_view name) {
    TFbParam* param = FindParam(name);
    if (!param) throw EFbUsageError(Base::Format("Parameter '%s' not found", {name}));
    return *param;
}

void TFbQuery::SetArraySize(size_t size) {
    FArraySize = size;
    for (TFbParam& param : FParams) param.FMoreRows.resize(size > 1 ? size - 1 : 0);
}

Firebird::ITransaction* TFbQuery::BeginWork() {
    if (FConnection->InTransaction()) return FConnection->Transaction();
    FOwnTransaction = FConnection->StartOwnTransaction();
    return FOwnTransaction.get();
}

void TFbQuery::FinishWork() {
    if (FOwnTransaction) FConnection->CommitOwnTransaction(FOwnTransaction);
}

void TFbQuery::Acquire(Firebird::ITransaction* transaction) {
    if (!FStatement) throw EFbUsageError("The query has no SQL");
    if (FStatement->Busy) FStatement = FConnection->Statement(FStatement->Sql, true);
    FConnection->Prepare(*FStatement, transaction);
}

void TFbQuery::Hold() {
    FStatement->Busy = true;
    FHolding = true;
}

void TFbQuery::Release() {
    if (FHolding) FStatement->Busy = false;
    FHolding = false;
}

void TFbQuery::FillInput(size_t row) {
    const std::vector<size_t>& markerParams = FStatement->Text.MarkerParams;
    for (size_t marker = 0; marker < markerParams.size(); ++marker) {
        const TFbParam& param = FParams[markerParams[marker]];
        WriteFbValue(FStatement->Inputs[marker], FStatement->InputBuffer(), param.Values(row), param.FNumbersAreDays);
    }
}

void TFbQuery::RunOnce(Firebird::ITransaction* transaction) {
    TFbPrepared& p = *FStatement;
    TFbStatus& status = FConnection->Status(SQL());
    // A statement may wait for a lock, the disk or the server: the pool thread lets another
    // take queued work meanwhile, so that requests that need no database do not queue
    // behind it.
    Platform::TBlockingRegion waiting;
    if (p.HasCursor) {
        TFbCursorRef(
            p.Statement->openCursor(&status, transaction, p.InputMeta.get(), p.InputBuffer(), p.OutputMeta.get(), 0));
        return;
    }
    const bool hasOutput = !p.Outputs.empty();
    p.Statement->execute(&status, transaction, p.InputMeta.get(), p.InputBuffer(),
                         hasOutput ? p.OutputMeta.get() : nullptr, hasOutput ? p.OutputBuffer() : nullptr);
    // Asking the server for the count costs about as much as a statement; an INSERT ...
    // VALUES that succeeded added one row.
    FRowsAffected += p.Text.InsertsOneRow ? 1 : p.Statement->getAffectedRecords(&status);
}

void TFbQuery::Execute(size_t times, size_t offset) {
    Close();
    FRowsAffected = 0;
    try {
        Firebird::ITransaction* transaction = BeginWork();
        Acquire(transaction);
        for (size_t row = offset; row < offset + times; ++row) {
            FillInput(row);
            RunOnce(transaction);
        }
        FinishWork();
    } catch (...) {
        FOwnTransaction.reset();
        throw;
    }
}

void TFbQuery::Open() {
    Close();
    try {
        Firebird::ITransaction* transaction = BeginWork();
        Acquire(transaction);
        FillInput(0);
        TFbPrepared& p = *FStatement;
        if (p.HasCursor) {
            {
                Platform::TBlockingRegion waiting;
                FCursor.reset(p.Statement->openCursor(&FConnection->Status(SQL()), transaction, p.InputMeta.get(),
                                                      p.InputBuffer(), p.OutputMeta.get(), 0));
            }
            Hold();
            FetchRow();
            return;
        }
        // A statement without a cursor yields its one row of outputs, if it has outputs.
        FRowsAffected = 0;
        RunOnce(transaction);
        FHasRow = !p.Outputs.empty();
        FEof = !FHasRow;
        if (FHasRow) Hold();
        FinishWork();
    } catch (...) {
        FCursor.reset();
        Release();
        FOwnTransaction.reset();
        throw;
    }
}

void TFbQuery::FetchRow() {
    Platform::TBlockingRegion waiting;
    FHasRow =
        FCursor->fetchNext(&FConnection->Status(SQL()), FStatement->OutputBuffer()) == Firebird::IStatus::RESULT_OK;
    FEof = !FHasRow;
    if (FEof) Close();
}

void TFbQuery::Next() {
    if (FCursor) {
        FetchRow();
    } else {
        Close();
    }
}

void TFbQuery::CloseCursor() {
    if (!FCursor) return;
    FCursor->close(&FConnection->Status(SQL()));
    FCursor.release();  // a successful close released the handle
}

void TFbQuery::Close() {
    CloseCursor();
    Release();
    FHasRow = false;
    FEof = true;
    FinishWork();
}

const std::string& TFbQuery::FieldName(size_t index) const { return FStatement->Outputs.at(index).Name; }

int TFbQuery::FindFieldAnywhere(std::string_view name) const {
    const size_t count = FieldCount();
    for (size_t i = 0; i < count; ++i) {
        if (Base::SameText(FStatement->Outputs[i].Name, name)) {
            FNextField = i + 1;
            return static_cast<int>(i);
        }
    }
    return -1;
}

void TFbQuery::FieldNotFound(std::string_view name) {
    throw EFbUsageError(Base::Format("Field '%s' not found", {name}));
}

Base::TValue TFbQuery::FieldValue(size_t index) const {
    if (!FHasRow) throw EFbUsageError("The query stands on no row");
    return ReadFbValue(FStatement->Outputs.at(index), FStatement->OutputBuffer());
}

}  // namespace Platform
