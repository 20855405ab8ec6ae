/*
 * Turns SQL function calls into text and works out their result types. The arguments arrive
 * already written as SQL, and each function places them into a name(...) call, a format text, an
 * infix operation or a substring form. A result type is fixed, taken from the first argument, or
 * chosen by whether all arguments are integers.
 */
#include "Orm.Sql.Functions.h"

#include <cctype>

#include "Orm.Sql.Exceptions.h"

namespace Orm {

namespace {

bool IsIntegerType(const Base::TRttiType* type) {
    // An unknown type is not an integer, so arithmetic over it is typed as a double.
    if (type == nullptr) {
        return false;
    }
    switch (type->Kind) {
        case Base::TTypeKind::ShortInt:
        case Base::TTypeKind::Byte:
        case Base::TTypeKind::SmallInt:
        case Base::TTypeKind::Word:
        case Base::TTypeKind::Integer:
        case Base::TTypeKind::Cardinal:
        case Base::TTypeKind::Int64: return true;
        default: return false;
    }
}

void CheckArgCount(const TSqlArgs& args, size_t least, size_t most, const std::string& name) {
    if (args.size() < least) {
        throw ENotEnoughParameters(name);
    }
    if (args.size() > most) {
        throw ETooManyParameters(name);
    }
}

}  // namespace

const Base::TRttiType* TTypedSQLFunction::GetResultType(const TSqlTypes& argTypes) const {
    // With no fixed type and no arguments, the result is null, the unknown type.
    if (FResultType != nullptr || argTypes.empty()) {
        return FResultType;
    }
    return argTypes.front();
}

std::string TSimpleSQLFunction::GetSqlFunction(const TSqlArgs& args) const {
    std::string sql = FName + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        // No arguments give name().
        sql += (i > 0 ? ", " : "") + args[i];
    }
    return sql + ")";
}

std::string TFormatSQLFunction::GetSqlFunction(const TSqlArgs& args) const {
    std::string sql;
    size_t next = 0;
    for (size_t i = 0; i < FFormat.size(); ++i) {
        // A '%' at the very end has nothing after it and is copied as it stands.
        if (FFormat[i] != '%' || i + 1 >= FFormat.size()) {
            sql += FFormat[i];
            continue;
        }
        if (FFormat[i + 1] == '%') {
            sql += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        size_t index = next;
        // Without digits, the placeholder takes the argument after the last one used: in "%0:s-%s"
        // the %s is argument 1.
        if (std::isdigit(static_cast<unsigned char>(FFormat[j]))) {
            index = 0;
            while (j < FFormat.size() && std::isdigit(static_cast<unsigned char>(FFormat[j]))) {
                index = index * 10 + static_cast<size_t>(FFormat[j++] - '0');
            }
            ++j;  // the ':' before the type letter
        }
        // A placeholder past the arguments raises ENotEnoughParameters naming the whole format.
        if (index >= args.size()) {
            throw ENotEnoughParameters(FFormat);
        }
        sql += args[index];
        next = index + 1;
        // The loop's own increment then steps past the type letter, so "cast(%0:s as %1:s)" with x
        // and int reads cast(x as int).
        i = j;  // the type letter
    }
    return sql;
}

std::string TArithmeticSQLFunction::GetSqlFunction(const TSqlArgs& args) const {
    // Exactly two arguments, whatever the operator.
    CheckArgCount(args, 2, 2, FOperator);
    return "(" + args[0] + " " + FOperator + " " + args[1] + ")";
}

const Base::TRttiType* TArithmeticSQLFunction::GetResultType(const TSqlTypes& argTypes) const {
    for (const Base::TRttiType* type : argTypes) {
        // Any unknown or non-integer argument makes the result a double; with no argument types at
        // all, the result is a 64-bit integer.
        if (!IsIntegerType(type)) {
            return &Base::TypeOf<double>();
        }
    }
    return &Base::TypeOf<int64_t>();
}

std::string TStandardSubstringFunction::GetSqlFunction(const TSqlArgs& args) const {
    // Two arguments give substring(s from start); a third adds for length.
    CheckArgCount(args, 2, 3, "substring");
    std::string sql = "substring(" + args[0] + " from " + args[1];
    if (args.size() == 3) {
        sql += " for " + args[2];
    }
    return sql + ")";
}

const Base::TRttiType* TStandardSubstringFunction::GetResultType(const TSqlTypes&) const {
    return &Base::TypeOf<std::string>();
}

}  // namespace Orm
