#include "FbQuery.h"

namespace Platform {

TFbQuery::TFbQuery(std::shared_ptr<TFbConnection> connection) : FConnection(std::move(connection)) {}

TFbQuery::~TFbQuery() {
    // Closing handles in a destructor must not throw: an unfinished own transaction is
    // rolled back by its owner.
    FCursor.reset();
    FOwnTransaction.reset();
}

void TFbQuery::SetSQL(std::string sql) {
    Close();
    FPrepared.reset();
    FSql = std::move(sql);
    FText = ParseNamedParams(FSql);
    FParams.clear();
    for (size_t marker = 0; marker < FText.MarkerNames.size(); ++marker) {
        const std::string& name = FText.MarkerNames[marker];
        TFbParam* param = name.empty() ? nullptr : FindParam(name);
        if (!param) {
            param = &FParams.emplace_back();
            param->FName = name;
            param->FValues.resize(FArraySize);
        }
        param->FMarkers.push_back(marker);
    }
}

TFbParam* TFbQuery::FindParam(std::string_view name) {
    for (TFbParam& param : FParams) {
        if (!param.FName.empty() && SameFbName(param.FName, name)) return &param;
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
    for (TFbParam& param : FParams) param.FValues.resize(size);
}

Firebird::ITransaction* TFbQuery::BeginWork() {
    if (FConnection->InTransaction()) return FConnection->Transaction();
    FOwnTransaction = FConnection->StartOwnTransaction();
    return FOwnTransaction.get();
}

void TFbQuery::FinishWork() {
    if (FOwnTransaction) FConnection->CommitOwnTransaction(FOwnTransaction);
}

void TFbQuery::Prepare(Firebird::ITransaction* transaction) {
    if (FPrepared) return;
    FPrepared = FConnection->Prepare(FSql, FText, transaction);
    if (FPrepared->Inputs.size() != FText.MarkerNames.size()) {
        const size_t seen = FPrepared->Inputs.size();
        FPrepared.reset();
        throw EFbUsageError(Base::Format("The statement has %d parameter markers but Firebird sees %d: %s",
                                         {std::to_string(FText.MarkerNames.size()),
                                          std::to_string(seen), FSql}));
    }
    FInput.assign((FPrepared->InputLength + 7) / 8, 0);
    FOutput.assign((FPrepared->OutputLength + 7) / 8, 0);
}

void TFbQuery::FillInput(size_t row) {
    for (const TFbParam& param : FParams) {
        for (const size_t marker : param.FMarkers) {
            WriteFbValue(FPrepared->Inputs[marker], InputBuffer(), param.FValues.at(row), param.FDataType);
        }
    }
}

void TFbQuery::RunOnce(Firebird::ITransaction* transaction) {
    TFbPrepared& p = *FPrepared;
    TFbStatus& status = FConnection->Status(FSql);
    if (p.HasCursor) {
        TFbCursorRef(p.Statement->openCursor(&status, transaction, p.InputMeta.get(), InputBuffer(),
                                             p.OutputMeta.get(), 0));
        return;
    }
    const bool hasOutput = !p.Outputs.empty();
    p.Statement->execute(&status, transaction, p.InputMeta.get(), InputBuffer(),
                         hasOutput ? p.OutputMeta.get() : nullptr, hasOutput ? OutputBuffer() : nullptr);
    FRowsAffected += p.Statement->getAffectedRecords(&status);
}

void TFbQuery::Execute(size_t times, size_t offset) {
    Close();
    FRowsAffected = 0;
    try {
        Firebird::ITransaction* transaction = BeginWork();
        Prepare(transaction);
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
        Prepare(transaction);
        FillInput(0);
        TFbPrepared& p = *FPrepared;
        if (p.HasCursor) {
            FCursor.reset(p.Statement->openCursor(&FConnection->Status(FSql), transaction, p.InputMeta.get(),
                                                  InputBuffer(), p.OutputMeta.get(), 0));
            FetchRow();
            return;
        }
        // A statement without a cursor yields its one row of outputs, if it has outputs.
        FRowsAffected = 0;
        RunOnce(transaction);
        FHasRow = !p.Outputs.empty();
        FEof = !FHasRow;
        FinishWork();
    } catch (...) {
        FCursor.reset();
        FOwnTransaction.reset();
        throw;
    }
}

void TFbQuery::FetchRow() {
    FHasRow = FCursor->fetchNext(&FConnection->Status(FSql), OutputBuffer()) == Firebird::IStatus::RESULT_OK;
    FEof = !FHasRow;
    if (FEof) Close();
}

void TFbQuery::Next() {
    if (FCursor) {
        FetchRow();
    } else {
        FHasRow = false;
        FEof = true;
    }
}

void TFbQuery::Close() {
    if (FCursor) {
        FCursor->close(&FConnection->Status(FSql));
        FCursor.release();  // a successful close released the handle
    }
    FinishWork();
}

size_t TFbQuery::FieldCount() const { return FPrepared ? FPrepared->Outputs.size() : 0; }

const std::string& TFbQuery::FieldName(size_t index) const { return FPrepared->Outputs.at(index).Name; }

int TFbQuery::FindField(std::string_view name) const {
    for (size_t i = 0; i < FieldCount(); ++i) {
        if (SameFbName(FPrepared->Outputs[i].Name, name)) return static_cast<int>(i);
    }
    return -1;
}

size_t TFbQuery::FieldIndex(std::string_view name) const {
    const int index = FindField(name);
    if (index < 0) throw EFbUsageError(Base::Format("Field '%s' not found", {name}));
    return static_cast<size_t>(index);
}

Base::TValue TFbQuery::FieldValue(size_t index) const {
    if (!FHasRow) throw EFbUsageError("The query stands on no row");
    return ReadFbValue(FPrepared->Outputs.at(index), OutputBuffer());
}

}  // namespace Platform
