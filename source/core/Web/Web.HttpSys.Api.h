#pragma once

#include "Base.Exceptions.h"
#include "HttpApi.h"

namespace Web {

QM_DECLARE_EXCEPTION(EHttpApiException, Base::Exception);

// Raises EHttpApiException for a non-zero result of the listener API.
void HttpCheck(Platform::ULONG result);

}  // namespace Web
