/*
 * Declares the ANSI generator as the base ISQLGenerator: the public Build methods produce
 * statement text. The protected virtuals MaxAliasLength, BuildLimits and BuildInsertSuffix,
 * together with the naming helpers, are what a derived dialect uses or replaces. The setters
 * change quoting, boolean literals and alias truncation for every later call. The instance owns
 * the supported-type set with its mask, the equivalences and the function registry.
 */
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Orm.Sql.Interfaces.h"

namespace Orm {

// The standard statement forms. Dialects derive from it and override paging, sequences,
// the INSERT suffix, names and feature flags.
class TAnsiSQLGenerator : public ISQLGenerator {
public:
    TAnsiSQLGenerator();

    std::string GeneratorName() const override { return "ANSI SQL Generator"; }
    std::string SqlDialect() const override { return "ANSI"; }
    std::string BuildSelectSql(const TSelectCommand& command) const override;
    std::string BuildInsertSql(const TInsertCommand& command) const override;
    std::string BuildUpdateSql(const TUpdateCommand& command) const override;
    std::string BuildDeleteSql(const TDeleteCommand& command) const override;
    std::string BuildNextSequenceValueSql(const TGetNextSequenceValueCommand& command) const override;
    std::string BuildLastInsertIdSql(const TSQLField& idField) const override;
    std::string BuildFieldSql(const TSQLSelectField& field) const override;
    std::string GetParamName(const TSQLField& field) const override;
    std::string GetFieldAlias(const TSQLSelectField& field) const override;
    std::string GetLiteralValue(const Base::TValue& value, Orm::TFieldType fieldType) const override;
    // ":name".
    std::string GetConstantParamSql(std::string_view paramName, Orm::TFieldType fieldType,
                                    const Base::TValue& value) const override;
    const std::set<Orm::TFieldType>& SupportedFieldTypes() const override { return FSupportedFieldTypes; }
    // Tests one bit of FSupportedMask, which UpdateSupportedMask keeps equal to the type set.
    // Types outside 0..63 always count as unsupported.
    bool SupportsFieldType(Orm::TFieldType type) const override {
        return type >= 0 && type < 64 && (FSupportedMask >> type & 1) != 0;
    }
    const TFieldTypeEquivalences& FieldTypeEquivalences() const override { return FEquivalences; }
    Base::TValue ConvertValue(const Base::TValue& value, Orm::TFieldType fromType,
                              Orm::TFieldType toType) const override;
    // Returns default-constructed feature flags; GetFullTableName reads Schemas from them.
    TDBFeatures Features() const override { return {}; }
    const ISQLFunction* GetSqlFunction(std::string_view name) const override;
    // Replaces any function already registered under the same name in any letter case.
    void RegisterFunction(std::string_view name, std::unique_ptr<ISQLFunction> function) override;

    // Settings made once while the generator is set up.
    void SetQuoteIdentifiers(bool value) { FQuoteIdentifiers = value; }
    // Also adds ftBoolean to, or removes it from, the supported types and rebuilds the mask.
    void SetUseBoolean(bool value);
    void SetEnforceAliasMaxLength(bool value) { FEnforceAliasMaxLength = value; }

protected:
    // The line break placed between the clauses of every built statement.
    static constexpr const char* CRLF = "\r\n";

    // Maximum length for GetFieldAlias, applied only after SetEnforceAliasMaxLength(true).
    virtual int MaxAliasLength() const { return 50; }
    // Paging text appended to a SELECT, with its leading line break.
    virtual std::string BuildLimits(const TSelectCommand& command) const;
    // Text appended after the closing VALUES parenthesis; empty in this class.
    virtual std::string BuildInsertSuffix(const TInsertCommand& command) const;
    std::string GetFullTableName(const TSQLTable& table) const;
    std::string QuoteName(const std::string& name) const;

private:
    std::string FieldName(const TSQLField& field, bool withAlias) const;
    std::string BuildWherePart(const std::vector<TSQLWhereField>& fields, const std::string& statement,
                               bool withAlias) const;
    std::string AggregateName(TAggregateFunction function) const;
    void UpdateSupportedMask();

    bool FQuoteIdentifiers = false;
    bool FUseBoolean = false;
    bool FEnforceAliasMaxLength = false;
    std::set<Orm::TFieldType> FSupportedFieldTypes;
    uint64_t FSupportedMask = 0;  // bit n: FSupportedFieldTypes has the type of value n
    TFieldTypeEquivalences FEquivalences;
    // Keyed by lower-cased name; the map owns the function objects.
    std::map<std::string, std::unique_ptr<ISQLFunction>> FFunctions;
};

}  // namespace Orm
