#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Orm.Criteria.Base.h"
#include "Rest.Query.Expression.h"

namespace Rest {

// The name by which the mapping knows the member behind a property ("FID" for "ID").
std::string OrmMemberName(const TRestProperty& prop);

// An association a query reaches: from the entity with alias FPathAlias (empty for the
// queried entity itself) through its member FPathMember, known in the criteria as FAlias.
struct TQueryAliasInfo {
    std::string FPathAlias;
    std::string FPathMember;
    std::string FAlias;
    Orm::TFetchMode FFetchMode = Orm::TFetchMode::Default;
    const TRestNavigationProperty* FNavProp = nullptr;

    // "member", or "pathalias.member".
    std::string FullPath() const;
};

// The associations a query reaches, in the order they were first met, named a1, a2, ...
class TQueryAliases {
public:
    // The alias of the path (names compared in any letter case), made when new; either way
    // it takes the fetch mode and navigation property given.
    std::string AddOrSet(std::string_view pathAlias, std::string_view pathMember, Orm::TFetchMode fetchMode,
                         const TRestNavigationProperty& navProp);
    const std::vector<TQueryAliasInfo>& Items() const { return FItems; }

private:
    std::vector<TQueryAliasInfo> FItems;
};

// Copies a tree, turning each property path into the member it names in the mapping and
// the alias of the association it is reached through, which it records.
class TQueryAliasVisitor : public TStackQueryVisitor<TQueryExpressionPtr> {
public:
    TQueryAliases& Aliases() { return FAliases; }

    void NullLiteral(const TNullLiteralExpression& node) override;
    void StringLiteral(const TStringLiteralExpression& node) override;
    void DateTimeLiteral(const TDateTimeLiteralExpression& node) override;
    void GuidLiteral(const TGuidLiteralExpression& node) override;
    void DoubleLiteral(const TDoubleLiteralExpression& node) override;
    void IntegerLiteral(const TIntegerLiteralExpression& node) override;
    void Int64Literal(const TInt64LiteralExpression& node) override;
    void BooleanLiteral(const TBooleanLiteralExpression& node) override;
    void EnumerationLiteral(const TEnumerationLiteralExpression& node) override;
    void Logical(const TLogicalExpression& node) override;
    void Comparison(const TComparisonExpression& node) override;
    void Arithmetic(const TArithmeticExpression& node) override;
    void ArithmeticUnary(const TArithmeticUnaryExpression& node) override;
    void Parenthesis(const TParenthesisExpression& node) override;
    void Member(const TMemberExpression& node) override;
    void MethodCall(const TMethodCallExpression& node) override;
    void BooleanUnary(const TBooleanUnaryExpression& node) override;
    void ResolvedMember(const TResolvedMemberExpression& node) override;

private:
    template <class T>
    void CopyLiteral(const T& node);
    template <class T>
    void CopyBinary(const TBinaryExpression& node);
    template <class T>
    void CopyUnary(const TUnaryExpression& node);

    TQueryAliases FAliases;
};

}  // namespace Rest
