// Error codes and statuses clients see for each kind of failure.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Rest.Exceptions.h"
#include "Rest.Model.Exceptions.h"

using namespace Rest;

// Each exception class loses its "ERestHttp" or "ERest" prefix to form its code, unless a code is
// passed explicitly, as "Conflict" is; the base HTTP class gives "Exception".
TEST(RestExceptions, ErrorCodeComesFromTheClassName) {
    struct TCase {
        std::function<void()> Raise;
        std::string Code;
        int Status;  // 0: not an HTTP exception
        std::string Message;
    };
    // The UrlInfoError case built with status 0 reports 404, while the one built with 400 keeps
    // it. Where a message takes a value, the value is placed in quotes, or left bare for a media
    // type and a stream index.
    const std::vector<TCase> cases = {
        {[] { throw ERestHttpException(403, "data not found"); }, "Exception", 403, "data not found"},
        {[] { throw ERestHttpException(409, "taken", "Conflict"); }, "Conflict", 409, "taken"},
        {[] { throw ERestHttpUrlInfoError(0, "Unknown path \"x\""); }, "UrlInfoError", 404, "Unknown path \"x\""},
        {[] { throw ERestHttpUrlInfoError(400, "Too many"); }, "UrlInfoError", 400, "Too many"},
        {[] { throw ERestHttpUnsupportedPath(); }, "UnsupportedPath", 400,
         "Navigation path provided in requested Url is not supported"},
        {[] { throw ERestHttpEntityNotFound(); }, "EntityNotFound", 404, "Requested entity does not exist."},
        {[] { throw ERestHttpUnsupportedQuery("$foo"); }, "UnsupportedQuery", 400,
         "Unsupported query string: \"$foo\""},
        {[] { throw ERestHttpUnsupportedMediaType("text/html"); }, "UnsupportedMediaType", 415,
         "Unsupported media type: text/html"},
        {[] { throw ERestHttpMissingParameter("Id"); }, "MissingParameter", 400, "Missing value for parameter \"Id\""},
        {[] { throw ERestHttpMissingServiceImplementation(""); }, "MissingServiceImplementation", 500,
         "Missing service implementation for controller \"\""},
        {[] { throw ERestHttpCannotRetrieveServiceInterface("IReplicateService", "TFoo"); },
         "CannotRetrieveServiceInterface", 500,
         "Cannot retrieve service interface \"IReplicateService\" from service class \"TFoo\""},
        {[] { throw ERestHttpUnsupportedTunneledMethod("patch"); }, "UnsupportedTunneledMethod", 400,
         "Invalid HTTP method \"patch\" tunneled with x-http-method-override header"},
        {[] { throw ERestHttpAmbiguousActionError("I.op"); }, "AmbiguousActionError", 500,
         "Requested action \"I.op\" has ambiguous implementation"},
        {[] { throw ERestHttpInvalidHeaderValue("sometimes", "rest-flush-mode"); }, "InvalidHeaderValue", 400,
         "Invalid value \"sometimes\" for request header \"rest-flush-mode\""},
        // Only "Rest" comes off here: the class name does not continue with "Http".
        {[] { throw ERestInvalidStreamParamIndex(3, "upload"); }, "InvalidStreamParamIndex", 500,
         "Invalid stream param index 3 in action \"upload\""},
        {[] { throw ERestException("plain"); }, "Exception", 0, "plain"},
        {[] { throw EConvertFromUrlError("bad"); }, "ConvertFromUrlError", 0, "bad"},
        {[] { throw ERestInvalidServiceType("no"); }, "InvalidServiceType", 0, "no"},
    };
    for (const TCase& c : cases) {
        try {
            // Every Raise throws; ADD_FAILURE rather than FAIL keeps the loop running, so one bad
            // case does not hide the others.
            c.Raise();
            ADD_FAILURE() << "nothing raised for " << c.Code;
        } catch (const ERestException& e) {
            SCOPED_TRACE(e.ClassName());
            EXPECT_EQ(e.ErrorCode(), c.Code);
            EXPECT_EQ(e.Message(), c.Message);
            // A status is read only from the HTTP subclass; plain ERestException types report 0,
            // the convention stated on the Status field.
            const auto* http = dynamic_cast<const ERestHttpException*>(&e);
            EXPECT_EQ(http != nullptr ? http->StatusCode() : 0, c.Status);
        }
    }
}

TEST(RestExceptions, OtherExceptionsKeepTheirNameWithoutTheLeadingE) {
    // The free function strips just the leading "E": "ERestHttpSomething" keeps "RestHttp", unlike
    // the exception classes above. "Eabc", "EA" and names without an E come back unchanged.
    EXPECT_EQ(ErrorCodeFromClassName("EPoolAcquireException"), "PoolAcquireException");
    EXPECT_EQ(ErrorCodeFromClassName("EConvertError"), "ConvertError");
    EXPECT_EQ(ErrorCodeFromClassName("ERestHttpSomething"), "RestHttpSomething");
    EXPECT_EQ(ErrorCodeFromClassName("Exception"), "Exception");
    EXPECT_EQ(ErrorCodeFromClassName("Eabc"), "Eabc");
    EXPECT_EQ(ErrorCodeFromClassName("EA"), "EA");
    EXPECT_EQ(ErrorCodeFromClassName("bad_alloc"), "bad_alloc");
}

TEST(RestExceptions, AnExplicitCodeReplacesTheDerivedOne) {
    // SetErrorCode overrides the name-derived code, here replacing "EntityNotFound".
    ERestHttpEntityNotFound e;
    e.SetErrorCode("Gone");
    EXPECT_EQ(e.ErrorCode(), "Gone");
}
