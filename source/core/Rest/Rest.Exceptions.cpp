/*
 * Builds the REST error types: the error code clients see, and the HTTP status and message of each
 * specific failure. Every specific error passes its own class name up to the base, so ErrorCode
 * can derive a code from it. Each one also gets a fixed status chosen here: 400 for requests the
 * service cannot accept, 404 for missing resources, 415 for the media type, and 500 for problems
 * in how services and actions are set up.
 */
#include "Rest.Exceptions.h"

namespace Rest {

using Base::Format;

std::string ERestException::ErrorCode() const {
    // An explicit code, set through SetErrorCode or the three-argument ERestHttpException
    // constructor, wins over the derived one.
    if (!FErrorCode.empty()) return FErrorCode;
    std::string_view code = ClassName();
    // The first character is dropped whatever it is. Only an empty name is left alone, since
    // remove_prefix past the end is undefined.
    code.remove_prefix(code.empty() ? 0 : 1);
    // "RestHttp" is tried before "Rest" because every name that starts with it also starts with
    // "Rest"; "ERestException" becomes "RestException" and then "Exception".
    if (code.starts_with("RestHttp")) {
        code.remove_prefix(8);
    } else if (code.starts_with("Rest")) {
        code.remove_prefix(4);
    }
    return std::string(code);
}

std::string ErrorCodeFromClassName(std::string_view className) {
    // Names of two characters or fewer are returned whole, so "E" and "EX" stay as they are, while
    // "EConvertError" gives "ConvertError".
    const bool prefixed = className.size() > 2 && className[0] == 'E' && className[1] >= 'A' && className[1] <= 'Z';
    return std::string(prefixed ? className.substr(1) : className);
}

ERestHttpException::ERestHttpException(int statusCode, std::string message, std::string errorCode)
    : ERestHttpException(statusCode, std::move(message)) {
    // Delegates for status and message, then records the explicit code. Without it the derived
    // code would be "Exception", since "ERestHttpException" loses its first letter and then
    // "RestHttp".
    SetErrorCode(std::move(errorCode));
}

ERestHttpUrlInfoError::ERestHttpUrlInfoError(int statusCode, std::string message)
    : ERestHttpException("ERestHttpUrlInfoError", statusCode == 0 ? 404 : statusCode, std::move(message)) {}

ERestHttpUnsupportedPath::ERestHttpUnsupportedPath()
    : ERestHttpException("ERestHttpUnsupportedPath", 400,
                         "Navigation path provided in requested Url is not supported") {}

ERestHttpEntityNotFound::ERestHttpEntityNotFound()
    : ERestHttpException("ERestHttpEntityNotFound", 404, "Requested entity does not exist.") {}

ERestHttpUnsupportedQuery::ERestHttpUnsupportedQuery(std::string_view optionName)
    : ERestHttpException("ERestHttpUnsupportedQuery", 400, Format("Unsupported query string: \"%s\"", {optionName})) {}

ERestHttpUnsupportedMediaType::ERestHttpUnsupportedMediaType(std::string_view mediaType)
    : ERestHttpException("ERestHttpUnsupportedMediaType", 415, Format("Unsupported media type: %s", {mediaType})) {}

ERestHttpMissingParameter::ERestHttpMissingParameter(std::string_view paramName)
    : ERestHttpException("ERestHttpMissingParameter", 400, Format("Missing value for parameter \"%s\"", {paramName})) {}

ERestHttpMissingServiceImplementation::ERestHttpMissingServiceImplementation(std::string_view controllerName)
    : ERestHttpException("ERestHttpMissingServiceImplementation", 500,
                         Format("Missing service implementation for controller \"%s\"", {controllerName})) {}

ERestHttpCannotRetrieveServiceInterface::ERestHttpCannotRetrieveServiceInterface(std::string_view interfaceName,
                                                                                 std::string_view className)
    : ERestHttpException(
          "ERestHttpCannotRetrieveServiceInterface", 500,
          Format("Cannot retrieve service interface \"%s\" from service class \"%s\"", {interfaceName, className})) {}

ERestHttpUnsupportedTunneledMethod::ERestHttpUnsupportedTunneledMethod(std::string_view method)
    : ERestHttpException("ERestHttpUnsupportedTunneledMethod", 400,
                         Format("Invalid HTTP method \"%s\" tunneled with x-http-method-override header", {method})) {}

ERestHttpAmbiguousActionError::ERestHttpAmbiguousActionError(std::string_view operationId)
    : ERestHttpException("ERestHttpAmbiguousActionError", 500,
                         Format("Requested action \"%s\" has ambiguous implementation", {operationId})) {}

ERestHttpInvalidHeaderValue::ERestHttpInvalidHeaderValue(std::string_view value, std::string_view headerName)
    : ERestHttpException("ERestHttpInvalidHeaderValue", 400,
                         Format("Invalid value \"%s\" for request header \"%s\"", {value, headerName})) {}

// The name starts with "ERest" but not "ERestHttp", so its derived code comes from the "Rest"
// branch: "InvalidStreamParamIndex".
ERestInvalidStreamParamIndex::ERestInvalidStreamParamIndex(int index, std::string_view actionName)
    : ERestHttpException(
          "ERestInvalidStreamParamIndex", 500,
          Format("Invalid stream param index %d in action \"%s\"", {std::to_string(index), actionName})) {}

}  // namespace Rest
