/*
 * Parses a query option's text into an expression tree by recursive descent, resolving names
 * against the context entity type as it goes. Parse reads the first token, parses one expression
 * and requires the text to be used up; the order and expand parsers parse comma-separated lists of
 * expressions. ParseBinary handles binary operators by precedence climbing, and ParsePrimary
 * chooses by the current token between parenthesis, minus, literal and identifier. Two limits
 * bound a tree: a nesting counter guarded in ParsePrimary caps recursion, and Checked refuses any
 * node deeper than kMaxDepth. Each parse step starts on its first token and leaves the tokenizer
 * on the token after what it used.
 */
#include "Rest.Query.Parser.h"

#include "Base.Text.h"
#include "Rest.Query.Exceptions.h"

namespace Rest {

namespace {

using enum TQueryTokenType;

// Returns the error instead of throwing, so each caller throws it with its own position.
EBaseQuerySyntaxError TooDeep(int position) {
    return EBaseQuerySyntaxError(
        Base::Format("Expression nested more than %d levels deep", {std::to_string(TQueryParser::kMaxDepth)}),
        position);
}

// Counts one level of recursion for as long as it lives.
class TNestingGuard {
public:
    // The counter is lowered again before throwing, because a destructor does not run when its
    // constructor throws; without that the counter would stay raised after the error.
    TNestingGuard(int& nesting, const TQueryTokenizer& tokenizer) : FNesting(nesting) {
        if (++FNesting > TQueryParser::kMaxDepth) {
            --FNesting;
            throw TooDeep(tokenizer.LastPos());
        }
    }
    ~TNestingGuard() { --FNesting; }
    TNestingGuard(const TNestingGuard&) = delete;
    TNestingGuard& operator=(const TNestingGuard&) = delete;

private:
    int& FNesting;
};

// Relational covers like and ilike, so those become comparisons; anything neither logical nor
// relational is arithmetic.
TQueryExpressionPtr MakeBinary(const TQueryOperator& oper, TQueryExpressionPtr left, TQueryExpressionPtr right) {
    if (oper.FIsLogical) return std::make_unique<TLogicalExpression>(oper, std::move(left), std::move(right));
    if (oper.FIsRelational) return std::make_unique<TComparisonExpression>(oper, std::move(left), std::move(right));
    return std::make_unique<TArithmeticExpression>(oper, std::move(left), std::move(right));
}

// The schemas whose enumerations a query may name: all of the model's.
std::vector<const TRestSchema*> SchemasOf(const TRestEntityType& type) {
    const TRestSchema* schema = type.Schema();
    if (schema == nullptr) return {};
    const auto* model = dynamic_cast<const TRestBaseModel*>(schema->Parent());
    if (model == nullptr) return {schema};
    std::vector<const TRestSchema*> schemas;
    for (const auto& each : model->Schemas()) schemas.push_back(each.get());
    return schemas;
}

}  // namespace

TQueryParser::TQueryParser(std::string_view expression, const TRestEntityType& contextType)
    : FTokenizer(expression), FContextType(contextType) {}

// Any token left after the expression, as the close parenthesis in "a eq 1)", is a syntax error at
// that token.
TQueryExpressionPtr TQueryParser::Parse() {
    FTokenizer.NextToken();
    TQueryExpressionPtr expression = ParseExpression();
    if (FTokenizer.TokenType() != Eof) FTokenizer.SyntaxError();
    return expression;
}

// A chain such as "a eq 1 or b eq 2 or ..." is built in ParseBinary's loop, not by recursion, so
// the nesting guard never sees it; only this depth check bounds it.
TQueryExpressionPtr TQueryParser::Checked(TQueryExpressionPtr node) const {
    if (node->Depth() > kMaxDepth) throw TooDeep(FTokenizer.LastPos());
    return node;
}

// The right operand is parsed with the bar one above the operator's precedence, so equal operators
// group leftward. For "a sub b sub c": sub is Additive (4), the inner call with 5 takes b and
// stops at the second sub, giving (a sub b); the loop then takes c, giving ((a sub b) sub c). The
// loop ends at any token that is not an operator of enough precedence, such as desc in an
// ordering.
TQueryExpressionPtr TQueryParser::ParseBinary(int minPrecedence) {
    TQueryExpressionPtr left = ParsePrimary();
    while (FTokenizer.TokenType() == Identifier) {
        const TQueryOperator* oper = FindQueryOperator(FTokenizer.IdValue());
        if (oper == nullptr || !oper->FIsBinary || static_cast<int>(oper->FPrecedence) < minPrecedence) break;
        FTokenizer.NextToken();
        TQueryExpressionPtr right = ParseBinary(static_cast<int>(oper->FPrecedence) + 1);
        left = Checked(MakeBinary(*oper, std::move(left), std::move(right)));
    }
    return left;
}

TQueryExpressionPtr TQueryParser::ParsePrimary() {
    // Every way down the grammar passes here, so this bounds the parser's recursion.
    const TNestingGuard guard(FNesting, FTokenizer);
    // Minus and not take just one primary, so "-a add b" is (-a) add b.
    switch (FTokenizer.TokenType()) {
        case Identifier: return ParseIdentifier();
        case OpenParen: {
            FTokenizer.NextToken();
            TQueryExpressionPtr inner = ParseExpression();
            if (FTokenizer.TokenType() != CloseParen) throw EQueryParenCloseExpectedError(FTokenizer.LastPos());
            FTokenizer.NextToken();
            return Checked(std::make_unique<TParenthesisExpression>(std::move(inner)));
        }
        case Negate: {
            FTokenizer.NextToken();
            TQueryExpressionPtr operand = ParsePrimary();
            return Checked(
                std::make_unique<TArithmeticUnaryExpression>(QueryOperator(TOperatorType::opSub), std::move(operand)));
        }
        case Dot: throw EQueryIndentifierExpectedError(FTokenizer.LastPos());
        case CloseParen:
        case Slash:
        case Comma:
        case Eof: FTokenizer.SyntaxError();
        default: return ParseLiteral();
    }
}

TQueryExpressionPtr TQueryParser::ParseLiteral() {
    TQueryExpressionPtr literal;
    switch (FTokenizer.TokenType()) {
        case TextLiteral: literal = std::make_unique<TStringLiteralExpression>(FTokenizer.StringValue()); break;
        case IntegerLiteral: literal = std::make_unique<TIntegerLiteralExpression>(FTokenizer.IntegerValue()); break;
        case Int64Literal: literal = std::make_unique<TInt64LiteralExpression>(FTokenizer.Int64Value()); break;
        case DoubleLiteral: literal = std::make_unique<TDoubleLiteralExpression>(FTokenizer.DoubleValue()); break;
        case BooleanLiteral: literal = std::make_unique<TBooleanLiteralExpression>(FTokenizer.BooleanValue()); break;
        case NullLiteral: literal = std::make_unique<TNullLiteralExpression>(); break;
        case DateTimeLiteral: literal = std::make_unique<TDateTimeLiteralExpression>(FTokenizer.DateTimeValue()); break;
        case GuidLiteral: literal = std::make_unique<TGuidLiteralExpression>(FTokenizer.GuidValue()); break;
        default: FTokenizer.SyntaxError();
    }
    FTokenizer.NextToken();
    return literal;
}

// The start is read before NextToken, so a call's position is that of its name. A word is tried in
// turn as an operator, a call (when a parenthesis follows), a property of the context type, and
// last an enumeration.
TQueryExpressionPtr TQueryParser::ParseIdentifier() {
    const std::string name = FTokenizer.IdValue();
    const size_t start = FTokenizer.LastByte();
    if (const TQueryOperator* oper = FindQueryOperator(name)) {
        // Only not stands before its operand, and it takes just the one primary after it:
        // a comparison is negated as not (A eq B).
        if (oper->FOperatorType != TOperatorType::opNot) {
            throw EQueryInvalidOperatorSyntaxError(name, FTokenizer.LastPos());
        }
        FTokenizer.NextToken();
        TQueryExpressionPtr operand = ParsePrimary();
        return Checked(std::make_unique<TBooleanUnaryExpression>(*oper, std::move(operand)));
    }
    FTokenizer.NextToken();
    // A call keeps its position for errors found when it is translated.
    if (FTokenizer.TokenType() == OpenParen) return ParseMethodCall(name, FTokenizer.Position(start));
    if (const TRestProperty* prop = FContextType.FindAnyProperty(name)) return ParseMember(*prop);
    return ParseEnumeration(name);
}

// "f()" gives no arguments; otherwise expressions separated by commas are read up to the close
// parenthesis. The count is checked afterwards: substring(a, 1) has 2 against 3 to 3 and is
// refused.
TQueryExpressionPtr TQueryParser::ParseMethodCall(const std::string& name, int position) {
    const TQueryMethod* method = FindQueryMethod(name);
    if (method == nullptr) throw EQueryUnknownMethodError(name, FTokenizer.LastPos());
    std::vector<TQueryExpressionPtr> arguments;
    if (FTokenizer.NextToken() != CloseParen) {
        while (true) {
            arguments.push_back(ParseExpression());
            if (FTokenizer.TokenType() == CloseParen) break;
            if (FTokenizer.TokenType() != Comma) FTokenizer.SyntaxError();
            FTokenizer.NextToken();
        }
    }
    FTokenizer.NextToken();
    const int count = static_cast<int>(arguments.size());
    if (count < method->FArgumentCount || count > method->FMaxArgumentCount) {
        throw EQueryWrongArgumentCountError(method->FArgumentCount, method->FMaxArgumentCount, count,
                                            FTokenizer.LastPos());
    }
    return Checked(std::make_unique<TMethodCallExpression>(*method, std::move(arguments), position));
}

// In a path such as a/b/c each segment followed by a slash must be a navigation property, and the
// next segment is looked up in its target entity type. A missing target counts as an unknown
// property. The last segment may be any kind of property.
TQueryExpressionPtr TQueryParser::ParseMember(const TRestProperty& first) {
    std::vector<const TRestNavigationProperty*> navProps;
    const TRestProperty* prop = &first;
    while (FTokenizer.TokenType() == Slash) {
        const auto* navProp = dynamic_cast<const TRestNavigationProperty*>(prop);
        if (navProp == nullptr) throw EQueryNavigationPropertyExpected(prop->Name());
        navProps.push_back(navProp);
        if (FTokenizer.NextToken() != Identifier) throw EQueryIndentifierExpectedError(FTokenizer.LastPos());
        const TRestEntityType* target = navProp->TargetEntityType();
        prop = target != nullptr ? target->FindAnyProperty(FTokenizer.IdValue()) : nullptr;
        if (prop == nullptr) throw EQueryUnknownProperty(FTokenizer.IdValue());
        FTokenizer.NextToken();
    }
    return std::make_unique<TMemberExpression>(std::move(navProps), *prop);
}

// Two forms: "Type.Member" finds the type in the first schema that has it, then the member in that
// type; a bare name takes the first schema holding an enumeration member of that name.
TQueryExpressionPtr TQueryParser::ParseEnumeration(const std::string& name) {
    const std::vector<const TRestSchema*> schemas = SchemasOf(FContextType);
    if (FTokenizer.TokenType() == Dot) {
        const TRestEnumType* type = nullptr;
        for (const TRestSchema* schema : schemas) {
            if ((type = schema->FindEnumType(name)) != nullptr) break;
        }
        if (type == nullptr) throw EQueryUnknownIdentifierError(name, FTokenizer.LastPos());
        if (FTokenizer.NextToken() != Identifier) throw EQueryIndentifierExpectedError(FTokenizer.LastPos());
        const std::string value = FTokenizer.IdValue();
        FTokenizer.NextToken();
        const TRestEnumMember* member = type->FindMember(value);
        if (member == nullptr) throw EQueryUnknownIdentifierError(value, FTokenizer.LastPos());
        return std::make_unique<TEnumerationLiteralExpression>(member);
    }
    for (const TRestSchema* schema : schemas) {
        if (const TRestEnumMember* member = schema->FindEnumMember(name)) {
            return std::make_unique<TEnumerationLiteralExpression>(member);
        }
    }
    throw EQueryUnknownIdentifierError(name, FTokenizer.LastPos());
}

// Empty text gives no orderings. Each item is an expression with an optional asc or desc in any
// case; without one it is ascending, and any other word after it is a syntax error. The limit is
// checked at a comma once kMaxOrderings items are read, so exactly kMaxOrderings are allowed and a
// comma after them is refused.
std::vector<TQueryOrderInfo> TQueryOrderParser::ParseOrders() {
    std::vector<TQueryOrderInfo> items;
    if (FTokenizer.NextToken() == Eof) return items;
    while (true) {
        TQueryOrderInfo item{ParseExpression(), true};
        if (FTokenizer.TokenType() == Identifier) {
            if (Base::SameText(FTokenizer.IdValue(), "desc")) {
                item.FAscending = false;
            } else if (!Base::SameText(FTokenizer.IdValue(), "asc")) {
                FTokenizer.SyntaxError();
            }
            FTokenizer.NextToken();
        }
        items.push_back(std::move(item));
        if (FTokenizer.TokenType() == Eof) return items;
        if (FTokenizer.TokenType() != Comma) FTokenizer.SyntaxError();
        if (items.size() == kMaxOrderings) {
            throw EBaseQuerySyntaxError(Base::Format("More than %d orderings", {std::to_string(kMaxOrderings)}),
                                        FTokenizer.LastPos());
        }
        FTokenizer.NextToken();
    }
}

// Works like ParseOrders without a direction or a limit. A trailing comma, as in "a,", fails
// because ParsePrimary refuses the end of the text.
std::vector<TQueryExpandInfo> TQueryExpandParser::ParseItems() {
    std::vector<TQueryExpandInfo> items;
    if (FTokenizer.NextToken() == Eof) return items;
    while (true) {
        items.push_back({ParseExpression()});
        if (FTokenizer.TokenType() == Eof) return items;
        if (FTokenizer.TokenType() != Comma) FTokenizer.SyntaxError();
        FTokenizer.NextToken();
    }
}

}  // namespace Rest
