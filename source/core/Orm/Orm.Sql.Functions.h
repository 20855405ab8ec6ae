#pragma once

#include <string>
#include <vector>

#include "Base.Rtti.h"

namespace Orm {

using TSqlArgs = std::vector<std::string>;
// Argument and result types of SQL functions; none when unknown.
using TSqlTypes = std::vector<const Base::TRttiType*>;

// A function criteria and projections can call: its SQL text for the arguments' texts
// and its result type for the arguments' types.
class ISQLFunction {
public:
    virtual ~ISQLFunction() = default;
    virtual std::string GetSqlFunction(const TSqlArgs& args) const = 0;
    virtual const Base::TRttiType* GetResultType(const TSqlTypes& argTypes) const = 0;
};

// A function with a fixed result type, or the first argument's type when none is given.
class TTypedSQLFunction : public ISQLFunction {
public:
    explicit TTypedSQLFunction(const Base::TRttiType* resultType) : FResultType(resultType) {}
    const Base::TRttiType* GetResultType(const TSqlTypes& argTypes) const override;

private:
    const Base::TRttiType* FResultType;
};

// name(arg1, arg2, ...)
class TSimpleSQLFunction : public TTypedSQLFunction {
public:
    explicit TSimpleSQLFunction(std::string name, const Base::TRttiType* resultType = nullptr)
        : TTypedSQLFunction(resultType), FName(std::move(name)) {}
    std::string GetSqlFunction(const TSqlArgs& args) const override;

private:
    std::string FName;
};

// A format text whose "%0:s", "%1:s" ... are the arguments and "%%" a percent sign.
class TFormatSQLFunction : public TTypedSQLFunction {
public:
    explicit TFormatSQLFunction(std::string format, const Base::TRttiType* resultType = nullptr)
        : TTypedSQLFunction(resultType), FFormat(std::move(format)) {}
    std::string GetSqlFunction(const TSqlArgs& args) const override;

private:
    std::string FFormat;
};

// (a op b): a 64-bit integer when both arguments are integers, else a double.
class TArithmeticSQLFunction : public ISQLFunction {
public:
    explicit TArithmeticSQLFunction(std::string op) : FOperator(std::move(op)) {}
    std::string GetSqlFunction(const TSqlArgs& args) const override;
    const Base::TRttiType* GetResultType(const TSqlTypes& argTypes) const override;

private:
    std::string FOperator;
};

// substring(s from start [for length])
class TStandardSubstringFunction : public ISQLFunction {
public:
    std::string GetSqlFunction(const TSqlArgs& args) const override;
    const Base::TRttiType* GetResultType(const TSqlTypes& argTypes) const override;
};

}  // namespace Orm
