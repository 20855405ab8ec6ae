#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Base.Text.h"
#include "FbConnection.h"
#include "FbSql.h"

namespace Platform {

// One parameter of a query. `:name` parameters are found by name (a name used twice is
// one parameter); `?` markers are unnamed and found by position. A parameter holds one
// value per row of an array execution; Value() is the first. Its name is the query's to
// tell: the statement's parsed text spells it, and a parameter made for every statement
// copies no name.
class TFbParam {
public:
    // A plain number bound to a date or time parameter counts days only when the caller
    // says the parameter is a date or time; otherwise it is refused as no date.
    bool NumbersAreDays() const { return FNumbersAreDays; }
    void SetNumbersAreDays(bool days) { FNumbersAreDays = days; }

    const Base::TValue& Value() const { return FValue; }
    // Bound for every parameter of every statement: a value given away is moved straight in.
    void SetValue(const Base::TValue& value) { FValue = value; }
    void SetValue(Base::TValue&& value) { FValue = std::move(value); }
    const Base::TValue& Values(size_t row) const { return row == 0 ? FValue : FMoreRows.at(row - 1); }
    void SetValues(size_t row, Base::TValue value) { (row == 0 ? FValue : FMoreRows.at(row - 1)) = std::move(value); }

private:
    friend class TFbQuery;
    bool FNumbersAreDays = false;
    Base::TValue FValue;
    std::vector<Base::TValue> FMoreRows;  // rows 1.. of an array execution
};

// A statement on a TFbConnection, fetched forward only. It runs in the connection's
// transaction when one is active; otherwise in a transaction of its own that commits when
// the statement has run, or for a query when its last row has been read or it is closed.
class TFbQuery {
public:
    explicit TFbQuery(std::shared_ptr<TFbConnection> connection);
    ~TFbQuery();
    TFbQuery(const TFbQuery&) = delete;
    TFbQuery& operator=(const TFbQuery&) = delete;

    TFbConnection& Connection() const { return *FConnection; }
    const std::string& SQL() const;
    void SetSQL(std::string_view sql);

    size_t ParamCount() const { return FParams.size(); }
    TFbParam& Param(size_t index) { return FParams.at(index); }
    // The parameter at `index` when it is named `name` (without regard to case) or `name`
    // is empty; else null. Lists usually name the parameters in the order the SQL uses
    // them, so binding tries this first, for every parameter of every statement.
    TFbParam* ParamAt(size_t index, std::string_view name) {
        if (index >= FParams.size()) return nullptr;
        return name.empty() || Base::SameText(FStatement->Text.ParamNames[index], name) ? &FParams[index] : nullptr;
    }
    TFbParam* FindParam(std::string_view name);
    TFbParam& ParamByName(std::string_view name);  // EFbUsageError when unknown
    size_t ArraySize() const { return FArraySize; }
    void SetArraySize(size_t size);

    // Runs the statement for `times` rows of parameter values starting at `offset`.
    void Execute(size_t times = 1, size_t offset = 0);
    int64_t RowsAffected() const { return FRowsAffected; }

    // Runs the statement and stands on its first row, if any.
    void Open();
    bool Eof() const { return FEof; }
    void Next();
    void Close();

    size_t FieldCount() const { return FStatement && FStatement->Statement ? FStatement->Outputs.size() : 0; }
    const std::string& FieldName(size_t index) const;
    // -1 when unknown. Fields are mostly looked up in the order they come: the one after
    // the last found is tried first, inline, which is the answer whenever it has the name
    // and no other field has it too.
    int FindField(std::string_view name) const {
        if (FNextField < FieldCount() && FStatement->DistinctOutputNames &&
            Base::SameText(FStatement->Outputs[FNextField].Name, name)) {
            return static_cast<int>(FNextField++);
        }
        return FindFieldAnywhere(name);
    }
    size_t FieldIndex(std::string_view name) const {
        const int index = FindField(name);
        if (index < 0) FieldNotFound(name);
        return static_cast<size_t>(index);
    }
    Base::TValue FieldValue(size_t index) const;

private:
    Firebird::ITransaction* BeginWork();
    void FinishWork();
    void Acquire(Firebird::ITransaction* transaction);
    void Hold();
    void Release();
    void FillInput(size_t row);
    void RunOnce(Firebird::ITransaction* transaction);
    void FetchRow();
    void CloseCursor();
    int FindFieldAnywhere(std::string_view name) const;
    [[noreturn]] static void FieldNotFound(std::string_view name);

    std::shared_ptr<TFbConnection> FConnection;
    std::shared_ptr<TFbPrepared> FStatement;  // holds the SQL as given
    bool FHolding = false;                    // this query made FStatement busy
    std::vector<TFbParam> FParams;
    size_t FArraySize = 1;
    TFbTransactionRef FOwnTransaction;
    TFbCursorRef FCursor;
    bool FEof = true;
    bool FHasRow = false;
    int64_t FRowsAffected = 0;
    mutable size_t FNextField = 0;  // the field after the one found last by name
};

}  // namespace Platform
