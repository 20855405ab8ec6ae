/*
 * Builds the messages of the query syntax errors. Each specific error passes its class name and a
 * short text to EBaseQuerySyntaxError, which appends the position in the query. For example,
 * EQueryInvalidNumberError(7) reads "Invalid number at position 7".
 */
#include "Rest.Query.Exceptions.h"

namespace Rest {

using Base::Format;

// The class name goes up to EQueryError together with the text and its position.
EBaseQuerySyntaxError::EBaseQuerySyntaxError(std::string className, std::string_view text, int position)
    : EQueryError(std::move(className), Format("%s at position %d", {text, std::to_string(position)})) {}

EQueryUnterminatedStringError::EQueryUnterminatedStringError(int position)
    : EBaseQuerySyntaxError("EQueryUnterminatedStringError", "Unterminated string", position) {}

// For example, ("#", 3) reads "Invalid char "#" at position 3".
EQueryInvalidCharError::EQueryInvalidCharError(std::string_view character, int position)
    : EBaseQuerySyntaxError("EQueryInvalidCharError", Format("Invalid char \"%s\"", {character}), position) {}

EQueryInvalidNumberError::EQueryInvalidNumberError(int position)
    : EBaseQuerySyntaxError("EQueryInvalidNumberError", "Invalid number", position) {}

EQueryInvalidOperatorSyntaxError::EQueryInvalidOperatorSyntaxError(std::string_view name, int position)
    : EBaseQuerySyntaxError("EQueryInvalidOperatorSyntaxError", Format("Invalid operator \"%s\"", {name}), position) {}

EQueryParenCloseExpectedError::EQueryParenCloseExpectedError(int position)
    : EBaseQuerySyntaxError("EQueryParenCloseExpectedError", "Parenthesis close \")\" expected", position) {}

// The class name string is spelled exactly like the class.
EQueryIndentifierExpectedError::EQueryIndentifierExpectedError(int position)
    : EBaseQuerySyntaxError("EQueryIndentifierExpectedError", "Identifier expected", position) {}

EQueryUnknownMethodError::EQueryUnknownMethodError(std::string_view name, int position)
    : EBaseQuerySyntaxError("EQueryUnknownMethodError", Format("Unknown method \"%s\"", {name}), position) {}

namespace {

// A fixed count gives one number. For example, (1, 1, 2) gives "Expected: 1; Actual: 2", while (1,
// 3, 0) gives "Expected: 1 to 3; Actual: 0".
std::string WrongArgumentCountText(int least, int most, int actual) {
    if (least == most) {
        return Format("Wrong argument count in method call. Expected: %d; Actual: %d",
                      {std::to_string(least), std::to_string(actual)});
    }
    return Format("Wrong argument count in method call. Expected: %d to %d; Actual: %d",
                  {std::to_string(least), std::to_string(most), std::to_string(actual)});
}

}  // namespace

// The count text comes first, then the base class appends the position.
EQueryWrongArgumentCountError::EQueryWrongArgumentCountError(int least, int most, int actual, int position)
    : EBaseQuerySyntaxError("EQueryWrongArgumentCountError", WrongArgumentCountText(least, most, actual), position) {}

EQueryNoBooleanMethodError::EQueryNoBooleanMethodError(std::string_view name, int position)
    : EBaseQuerySyntaxError("EQueryNoBooleanMethodError",
                            Format("Method \"%s\" does not return a boolean value", {name}), position) {}

// The identifier is quoted after a colon, which differs from the other messages.
EQueryUnknownIdentifierError::EQueryUnknownIdentifierError(std::string_view name, int position)
    : EBaseQuerySyntaxError("EQueryUnknownIdentifierError", Format("Unknown identifier: \"%s\"", {name}), position) {}

}  // namespace Rest
