#pragma once

#include <string>
#include <string_view>

#include "Rest.Exceptions.h"

namespace Rest {

// Every query option error is the client's: status 400, with the error code derived from the
// class name like any other REST error.
class EQueryError : public ERestHttpException {
public:
    explicit EQueryError(std::string message) : EQueryError("EQueryError", std::move(message)) {}

protected:
    EQueryError(std::string className, std::string message)
        : ERestHttpException(std::move(className), 400, std::move(message)) {}
};

// A syntax error points at the token it stopped on: "<text> at position <n>", n counting
// from 1 in the option's decoded text (one past its end when the text ran out).
class EBaseQuerySyntaxError : public EQueryError {
public:
    EBaseQuerySyntaxError(std::string_view text, int position)
        : EBaseQuerySyntaxError("EBaseQuerySyntaxError", text, position) {}

protected:
    EBaseQuerySyntaxError(std::string className, std::string_view text, int position);
};

// Declares a syntax error class whose constructor takes the already formatted text.
#define QM_DECLARE_QUERY_SYNTAX_ERROR(Name)                                                         \
    class Name : public EBaseQuerySyntaxError {                                                     \
    public:                                                                                         \
        Name(std::string_view text, int position) : EBaseQuerySyntaxError(#Name, text, position) {} \
    }

// The text says what the parser found where something else had to be.
QM_DECLARE_QUERY_SYNTAX_ERROR(EQuerySyntaxError);

class EQueryUnterminatedStringError : public EBaseQuerySyntaxError {
public:
    explicit EQueryUnterminatedStringError(int position);
};

class EQueryInvalidCharError : public EBaseQuerySyntaxError {
public:
    EQueryInvalidCharError(std::string_view character, int position);
};

class EQueryInvalidNumberError : public EBaseQuerySyntaxError {
public:
    explicit EQueryInvalidNumberError(int position);
};

class EQueryInvalidOperatorSyntaxError : public EBaseQuerySyntaxError {
public:
    EQueryInvalidOperatorSyntaxError(std::string_view name, int position);
};

class EQueryParenCloseExpectedError : public EBaseQuerySyntaxError {
public:
    explicit EQueryParenCloseExpectedError(int position);
};

class EQueryIndentifierExpectedError : public EBaseQuerySyntaxError {
public:
    explicit EQueryIndentifierExpectedError(int position);
};

class EQueryUnknownMethodError : public EBaseQuerySyntaxError {
public:
    EQueryUnknownMethodError(std::string_view name, int position);
};

class EQueryWrongArgumentCountError : public EBaseQuerySyntaxError {
public:
    // A range is named only when the method takes a range of argument counts.
    EQueryWrongArgumentCountError(int least, int most, int actual, int position);
};

class EQueryNoBooleanMethodError : public EBaseQuerySyntaxError {
public:
    EQueryNoBooleanMethodError(std::string_view name, int position);
};

class EQueryUnknownIdentifierError : public EBaseQuerySyntaxError {
public:
    EQueryUnknownIdentifierError(std::string_view name, int position);
};

// Declares a query error class whose message is one format filled with one text.
#define QM_DECLARE_QUERY_ERROR(Name, MessageFormat)                                                         \
    class Name : public EQueryError {                                                                       \
    public:                                                                                                 \
        explicit Name(std::string_view value) : EQueryError(#Name, Base::Format(MessageFormat, {value})) {} \
    }

QM_DECLARE_QUERY_ERROR(EQueryInvalidSkip, "Invalid $skip value: \"%s\"");
QM_DECLARE_QUERY_ERROR(EQueryInvalidTop, "Invalid $top value: \"%s\"");
QM_DECLARE_QUERY_ERROR(EQueryInvalidInlineCount, "Invalid $inlinecount value: \"%s\"");
// The three unsupported-expression errors name the class of the node that cannot be used.
QM_DECLARE_QUERY_ERROR(EQueryUnsupportedProjection, "Invalid or unsupported query projection: \"%s\"");
QM_DECLARE_QUERY_ERROR(EQueryUnsupportedCondition, "Invalid or unsupported query condition: \"%s\"");
QM_DECLARE_QUERY_ERROR(EQueryUnsupportedExpand, "Invalid or unsupported expand expression: \"%s\"");
QM_DECLARE_QUERY_ERROR(EQueryInvalidExpand, "Property \"%s\" cannot be expanded");
QM_DECLARE_QUERY_ERROR(EQueryInvalidOperatorError, "Internal error: unsupported operator \"%s\" in condition");
QM_DECLARE_QUERY_ERROR(EQueryUnknownProperty, "Unknown property \"%s\" in query string");
QM_DECLARE_QUERY_ERROR(EQueryNavigationPropertyExpected, "Property \"%s\" does not have subproperties");

#undef QM_DECLARE_QUERY_ERROR
#undef QM_DECLARE_QUERY_SYNTAX_ERROR

}  // namespace Rest
