#pragma once

#include <string>
#include <string_view>

#include "Base.Exceptions.h"

namespace Rest {

// Root of the REST module's own errors. Clients see an error code with every failure: the
// one given explicitly, else one derived from the class name.
class ERestException : public Base::Exception {
public:
    explicit ERestException(std::string message) : ERestException("ERestException", std::move(message)) {}

    // The explicit code, else the class name without its first letter and without a
    // following "RestHttp" or "Rest" ("ERestHttpEntityNotFound" gives "EntityNotFound").
    std::string ErrorCode() const;
    void SetErrorCode(std::string errorCode) { FErrorCode = std::move(errorCode); }

protected:
    ERestException(std::string className, std::string message)
        : Base::Exception(std::move(className), std::move(message)) {}

private:
    std::string FErrorCode;
};

// The error code of an exception outside the REST hierarchy: the class name, without its
// first letter when that is an "E" followed by an upper-case letter ("EPoolAcquireException"
// gives "PoolAcquireException"; "Exception" stays as it is).
std::string ErrorCodeFromClassName(std::string_view className);

// An error that answers with its own HTTP status.
class ERestHttpException : public ERestException {
public:
    ERestHttpException(int statusCode, std::string message)
        : ERestHttpException("ERestHttpException", statusCode, std::move(message)) {}
    ERestHttpException(int statusCode, std::string message, std::string errorCode);

    int StatusCode() const { return FStatusCode; }

protected:
    ERestHttpException(std::string className, int statusCode, std::string message)
        : ERestException(std::move(className), std::move(message)), FStatusCode(statusCode) {}

private:
    int FStatusCode;
};

// A path that names no resource: the status and message the path classification recorded.
class ERestHttpUrlInfoError : public ERestHttpException {
public:
    // A status of 0 becomes 404.
    ERestHttpUrlInfoError(int statusCode, std::string message);
};

class ERestHttpUnsupportedPath : public ERestHttpException {
public:
    ERestHttpUnsupportedPath();
};

class ERestHttpEntityNotFound : public ERestHttpException {
public:
    ERestHttpEntityNotFound();
};

class ERestHttpUnsupportedQuery : public ERestHttpException {
public:
    explicit ERestHttpUnsupportedQuery(std::string_view optionName);
};

class ERestHttpUnsupportedMediaType : public ERestHttpException {
public:
    explicit ERestHttpUnsupportedMediaType(std::string_view mediaType);
};

class ERestHttpMissingParameter : public ERestHttpException {
public:
    explicit ERestHttpMissingParameter(std::string_view paramName);
};

class ERestHttpMissingServiceImplementation : public ERestHttpException {
public:
    explicit ERestHttpMissingServiceImplementation(std::string_view controllerName);
};

class ERestHttpCannotRetrieveServiceInterface : public ERestHttpException {
public:
    ERestHttpCannotRetrieveServiceInterface(std::string_view interfaceName, std::string_view className);
};

class ERestHttpUnsupportedTunneledMethod : public ERestHttpException {
public:
    explicit ERestHttpUnsupportedTunneledMethod(std::string_view method);
};

class ERestHttpAmbiguousActionError : public ERestHttpException {
public:
    explicit ERestHttpAmbiguousActionError(std::string_view operationId);
};

class ERestHttpInvalidHeaderValue : public ERestHttpException {
public:
    ERestHttpInvalidHeaderValue(std::string_view value, std::string_view headerName);
};

class ERestInvalidStreamParamIndex : public ERestHttpException {
public:
    ERestInvalidStreamParamIndex(int index, std::string_view actionName);
};

}  // namespace Rest
