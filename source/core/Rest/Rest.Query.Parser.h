#pragma once

#include <string_view>
#include <vector>

#include "Rest.Model.h"
#include "Rest.Query.Expression.h"
#include "Rest.Query.Tokenizer.h"

namespace Rest {

struct TQueryOrderInfo {
    TQueryExpressionPtr FExpression;
    bool FAscending = true;
};

struct TQueryExpandInfo {
    TQueryExpressionPtr FExpression;
};

// Parses the text of one query option into an expression tree whose members are already
// resolved against the entity type being queried. Operators bind by precedence (or, and,
// the equality group, the relational group, add and sub, then mul, div and mod, loosest
// first) and group to the left. The caller owns what it returns; a failure frees every node
// built so far.
class TQueryParser {
public:
    // Trees deeper than this are refused: they would take the walks over them (here, in the
    // translation and in SQL generation) too deep into the thread's stack.
    static constexpr int kMaxDepth = 500;

    TQueryParser(std::string_view expression, const TRestEntityType& contextType);

    // A whole filter: one expression and the end of the text.
    TQueryExpressionPtr Parse();

    // Adds or replaces a method the query language knows; meant for start-up.
    static void AddMethod(std::string_view name, TQueryMethod method) { AddQueryMethod(name, std::move(method)); }

protected:
    // One expression from the current token on; stops at the first token that cannot
    // continue it.
    TQueryExpressionPtr ParseExpression() { return ParseBinary(0); }

    TQueryTokenizer FTokenizer;

private:
    TQueryExpressionPtr ParseBinary(int minPrecedence);
    TQueryExpressionPtr ParsePrimary();
    TQueryExpressionPtr ParseLiteral();
    TQueryExpressionPtr ParseIdentifier();
    TQueryExpressionPtr ParseMethodCall(const std::string& name, int position);
    TQueryExpressionPtr ParseMember(const TRestProperty& first);
    TQueryExpressionPtr ParseEnumeration(const std::string& name);
    // Refuses a node deeper than kMaxDepth.
    TQueryExpressionPtr Checked(TQueryExpressionPtr node) const;

    const TRestEntityType& FContextType;
    int FNesting = 0;
};

// "expression [asc|desc], ..."; an empty text has no items.
class TQueryOrderParser : public TQueryParser {
public:
    // Firebird sorts on at most 255 keys; more are refused here, before any work on them.
    static constexpr size_t kMaxOrderings = 255;

    using TQueryParser::TQueryParser;
    std::vector<TQueryOrderInfo> ParseOrders();
};

// "expression, ..."; an empty text has no items.
class TQueryExpandParser : public TQueryParser {
public:
    using TQueryParser::TQueryParser;
    std::vector<TQueryExpandInfo> ParseItems();
};

}  // namespace Rest
