/*
 * Print makes a printer, and the tree's Accept calls the visit method that matches each node's
 * kind. Every visit method appends its node's text to the one string FText and reaches child nodes
 * through Accept on the same printer, so the text comes out in tree order. Binary and unary
 * operator nodes share Binary and Unary, which call Open and Close around their output; these add
 * brackets only when FBracketed is set.
 */
#pragma once

// Writes a parsed query option back as query text. Plain, it writes what parses into the
// same tree again; bracketed, every operator node is wrapped in [ ] so that a test can see
// how the parser grouped the text.

#include <charconv>
#include <string>

#include "Rest.Query.Expression.h"

class TQueryPrinter : public Rest::TQueryVisitor {
public:
    // The constructor is private, so Print is the only way in, and each printer serves one tree.
    static std::string Print(const Rest::TQueryExpression& node, bool bracketed = false) {
        TQueryPrinter printer(bracketed);
        node.Accept(printer);
        return printer.FText;
    }

    void NullLiteral(const Rest::TNullLiteralExpression&) override { FText += "null"; }
    void StringLiteral(const Rest::TStringLiteralExpression& node) override {
        FText += '\'';
        // Each quote in the value is doubled: the value it's prints as 'it''s'.
        for (const char c : node.Value()) FText += c == '\'' ? std::string("''") : std::string(1, c);
        FText += '\'';
    }
    // Date and time both, so that a value of the first day still reads as a date.
    void DateTimeLiteral(const Rest::TDateTimeLiteralExpression& node) override {
        FText += Base::DateToText(node.Value()) + "T" + Base::TimeToText(node.Value());
    }
    void GuidLiteral(const Rest::TGuidLiteralExpression& node) override { FText += node.Value().ToString(); }
    void DoubleLiteral(const Rest::TDoubleLiteralExpression& node) override {
        char text[64];
        // to_chars writes no terminator, so only the characters up to result.ptr are appended, and
        // the D suffix follows them: 2.5 prints as 2.5D.
        const auto result = std::to_chars(text, text + sizeof text, node.Value());
        FText.append(text, result.ptr);
        FText += 'D';
    }
    void IntegerLiteral(const Rest::TIntegerLiteralExpression& node) override { FText += std::to_string(node.Value()); }
    void Int64Literal(const Rest::TInt64LiteralExpression& node) override {
        // A 64-bit value gets the L suffix (7 prints as 7L), while a plain integer gets none.
        FText += std::to_string(node.Value()) + "L";
    }
    void BooleanLiteral(const Rest::TBooleanLiteralExpression& node) override {
        FText += node.Value() ? "true" : "false";
    }
    void EnumerationLiteral(const Rest::TEnumerationLiteralExpression& node) override {
        // The member is qualified by its type's name only when its parent is a TRestEnumType;
        // otherwise the bare member name is written.
        const auto* type = dynamic_cast<const Rest::TRestEnumType*>(node.Value()->Parent());
        FText += (type != nullptr ? type->Name() + "." : std::string()) + node.Value()->Name();
    }
    void Logical(const Rest::TLogicalExpression& node) override { Binary(node); }
    void Comparison(const Rest::TComparisonExpression& node) override { Binary(node); }
    void Arithmetic(const Rest::TArithmeticExpression& node) override { Binary(node); }
    // "- 5" with a blank: "-5" would read back as the literal minus five.
    void ArithmeticUnary(const Rest::TArithmeticUnaryExpression& node) override { Unary("- ", node); }
    void BooleanUnary(const Rest::TBooleanUnaryExpression& node) override { Unary("not ", node); }
    // A parenthesis node prints its own ( ) even when bracketed, so bracketed output shows both
    // the text's parentheses and the parser's grouping.
    void Parenthesis(const Rest::TParenthesisExpression& node) override {
        FText += '(';
        node.Expression().Accept(*this);
        FText += ')';
    }
    void Member(const Rest::TMemberExpression& node) override {
        // Each navigation property comes before the final property and ends in a slash, giving
        // A/B/Name.
        for (const auto* navProp : node.NavProps()) FText += navProp->Name() + "/";
        FText += node.FinalProp().Name();
    }
    void MethodCall(const Rest::TMethodCallExpression& node) override {
        // The function is written under its SQL function name, with its arguments separated by a
        // comma and a blank.
        FText += node.Method().FSQLFunctionName + "(";
        for (size_t i = 0; i < node.Arguments().size(); ++i) {
            if (i > 0) FText += ", ";
            node.Arguments()[i]->Accept(*this);
        }
        FText += ')';
    }
    void ResolvedMember(const Rest::TResolvedMemberExpression& node) override {
        // A non-empty alias is put before the member, joined by a dot.
        FText += node.Alias().empty() ? node.Member() : node.Alias() + "." + node.Member();
    }

private:
    explicit TQueryPrinter(bool bracketed) : FBracketed(bracketed) {}

    void Open() {
        if (FBracketed) FText += '[';
    }
    void Close() {
        if (FBracketed) FText += ']';
    }
    void Binary(const Rest::TBinaryExpression& node) {
        Open();
        node.Left().Accept(*this);
        // The operator's name has a blank on each side. Bracketed, a left operand that is itself
        // an operator node reads [[a op b] op c].
        FText += " " + node.Oper().FName + " ";
        node.Right().Accept(*this);
        Close();
    }
    void Unary(const char* prefix, const Rest::TUnaryExpression& node) {
        Open();
        FText += prefix;
        node.Expression().Accept(*this);
        Close();
    }

    bool FBracketed;
    std::string FText;
};
