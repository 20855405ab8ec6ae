/*
 * Turns a non-success result of the listener API into an EHttpApiException carrying the platform's
 * message.
 */
#include "Web.HttpSys.Api.h"

#include <string>

namespace Web {

void HttpCheck(Platform::ULONG result) {
    if (result != Platform::NO_ERROR)
        throw EHttpApiException(std::string("HTTP Server API Error.\r\n") + Platform::HttpErrorMessage(result));
}

}  // namespace Web
