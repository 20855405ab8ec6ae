/*
 * Turns the value side of a filter or ordering into an ORM projection and pushes one projection
 * per visited node onto the visitor's stack. Literals become constants and resolved members become
 * property paths. Method calls become SQL function projections whose arguments are translated
 * recursively. Any other node reaches Unhandled and throws with the node's class name.
 */
#include "Rest.Criteria.ProjectionVisitor.h"

#include "Rest.Query.Exceptions.h"

namespace Rest {

void TQueryProjectionVisitor::PushConstant(Base::TValue value) {
    Push(std::make_unique<Orm::TConstantProjection>(std::move(value)));
}

void TQueryProjectionVisitor::NullLiteral(const TNullLiteralExpression&) {
    Push(std::make_unique<Orm::TNullProjection>());
}

void TQueryProjectionVisitor::StringLiteral(const TStringLiteralExpression& node) { PushConstant(node.Value()); }

void TQueryProjectionVisitor::DateTimeLiteral(const TDateTimeLiteralExpression& node) { PushConstant(node.Value()); }

// A GUID goes to the database as its braced text, the form its character columns hold.
void TQueryProjectionVisitor::GuidLiteral(const TGuidLiteralExpression& node) {
    PushConstant("{" + node.Value().ToString() + "}");
}

void TQueryProjectionVisitor::DoubleLiteral(const TDoubleLiteralExpression& node) { PushConstant(node.Value()); }

void TQueryProjectionVisitor::IntegerLiteral(const TIntegerLiteralExpression& node) { PushConstant(node.Value()); }

void TQueryProjectionVisitor::Int64Literal(const TInt64LiteralExpression& node) { PushConstant(node.Value()); }

void TQueryProjectionVisitor::BooleanLiteral(const TBooleanLiteralExpression& node) { PushConstant(node.Value()); }

void TQueryProjectionVisitor::EnumerationLiteral(const TEnumerationLiteralExpression& node) {
    // The literal refers to an enumeration member, and the constant sent is that member's own
    // value.
    PushConstant(node.Value()->Value());
}

void TQueryProjectionVisitor::Parenthesis(const TParenthesisExpression& node) { Push(Translate(node.Expression())); }

Orm::TSimpleProjections TQueryProjectionVisitor::Arguments(const TMethodCallExpression& node) {
    Orm::TSimpleProjections arguments;
    // Each argument is translated on its own, in call order; a single unsupported argument aborts
    // the whole call.
    for (const TQueryExpressionPtr& argument : node.Arguments()) arguments.push_back(Translate(*argument));
    return arguments;
}

void TQueryProjectionVisitor::MethodCall(const TMethodCallExpression& node) {
    Push(std::make_unique<Orm::TSQLFunctionProjection>(node.Method().FSQLFunctionName, nullptr, Arguments(node)));
}

void TQueryProjectionVisitor::ResolvedMember(const TResolvedMemberExpression& node) {
    // With alias "c" and member "Name" the property path is "c.Name"; with an empty alias it is
    // just "Name".
    Push(Orm::TProjections::Prop(node.Alias().empty() ? node.Member() : node.Alias() + "." + node.Member()));
}

void TQueryProjectionVisitor::Unhandled(const TQueryExpression& node) {
    throw EQueryUnsupportedProjection(node.ClassName());
}

}  // namespace Rest
