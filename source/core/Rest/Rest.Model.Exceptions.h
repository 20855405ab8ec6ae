/*
 * Declares the exception classes the REST model raises. ERestModelException derives from
 * ERestException, and each QM_DECLARE_EXCEPTION names a new class and its parent, so a handler for
 * ERestModelException catches every class declared here. The first group covers lookups, blob and
 * list access, canonical URL and key building, references, indexing and URL conversions. The
 * second covers failures while building a model: service types and interfaces, action results and
 * parameters, defaults, bindings, stream parameters, routes and URL converters.
 */
#pragma once

#include "Rest.Exceptions.h"

namespace Rest {

// Errors of the service model, its lookups, URL conversions and building. Messages are
// formatted where they are raised; the class names become the error codes clients see.
QM_DECLARE_EXCEPTION(ERestModelException, ERestException);

QM_DECLARE_EXCEPTION(ERestEntitySetNotFound, ERestModelException);
QM_DECLARE_EXCEPTION(ERestEntityTypeNotFound, ERestModelException);
QM_DECLARE_EXCEPTION(ERestEntityTypeFromClassNotFound, ERestModelException);
QM_DECLARE_EXCEPTION(EListNotAccessible, ERestModelException);
QM_DECLARE_EXCEPTION(EPropertyIsNotList, ERestModelException);
QM_DECLARE_EXCEPTION(ECannotReadNonBlobProperty, ERestModelException);
QM_DECLARE_EXCEPTION(ECannotWriteNonBlobProperty, ERestModelException);
QM_DECLARE_EXCEPTION(ECannotBuildCanonicalUrl, ERestModelException);
QM_DECLARE_EXCEPTION(ECannotBuildKeyPredicateWrongValueLength, ERestModelException);
QM_DECLARE_EXCEPTION(EReferenceInvalidFormat, ERestModelException);
QM_DECLARE_EXCEPTION(EReferenceEntitySetNotFound, ERestModelException);
// The error TRestAction's per-binding parameter getters report for an index past the end.
QM_DECLARE_EXCEPTION(EIndexOutOfRange, ERestModelException);
QM_DECLARE_EXCEPTION(EConvertToUrlError, ERestModelException);
QM_DECLARE_EXCEPTION(EConvertFromUrlError, ERestModelException);

// Building and preparing a model.
QM_DECLARE_EXCEPTION(ERestInvalidServiceType, ERestModelException);
QM_DECLARE_EXCEPTION(EEntityTypeFromClassNotMapped, ERestModelException);
QM_DECLARE_EXCEPTION(EAssociationNotFound, ERestModelException);
QM_DECLARE_EXCEPTION(EMultipleColumnsMemberException, ERestModelException);
QM_DECLARE_EXCEPTION(ECannotFindPropertyKey, ERestModelException);
QM_DECLARE_EXCEPTION(ERestServiceInterfaceWithoutGuid, ERestModelException);
QM_DECLARE_EXCEPTION(EUnsupportedActionResultType, ERestModelException);
QM_DECLARE_EXCEPTION(EParamByRefNotSupported, ERestModelException);
QM_DECLARE_EXCEPTION(EParamTypeNotSpecified, ERestModelException);
QM_DECLARE_EXCEPTION(EUnsupportedActionParamType, ERestModelException);
QM_DECLARE_EXCEPTION(EInvalidDefaultvalue, ERestModelException);
QM_DECLARE_EXCEPTION(EInvalidParamBinding, ERestModelException);
QM_DECLARE_EXCEPTION(EInvalidStreamParam, ERestModelException);
QM_DECLARE_EXCEPTION(EModelReferenceNotFound, ERestModelException);
QM_DECLARE_EXCEPTION(EUrlConverterNotFound, ERestModelException);
QM_DECLARE_EXCEPTION(EFromURIBindingNotSupported, ERestModelException);
QM_DECLARE_EXCEPTION(ERestInvalidRouteParam, ERestModelException);

}  // namespace Rest
