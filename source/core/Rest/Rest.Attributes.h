#pragma once

#include <string>

#include "Base.Rtti.h"

namespace Rest {

// The declarations that shape the published model, as attributes on class, interface,
// method, member and parameter descriptions.
inline Base::TRttiAttribute ServiceContract() { return {"ServiceContractAttribute", {}}; }
inline Base::TRttiAttribute ServiceImplementation() { return {"ServiceImplementationAttribute", {}}; }
// The route name of a contract or method, or the entity set name of an entity class.
inline Base::TRttiAttribute URIPathSegment(std::string segment) {
    return {"URIPathSegmentAttribute", {std::move(segment)}};
}
inline Base::TRttiAttribute HttpGet() { return {"HttpGetAttribute", {}}; }
inline Base::TRttiAttribute RestExcludeProperty() { return {"RestExcludePropertyAttribute", {}}; }
inline Base::TRttiAttribute RestProperty() { return {"RestPropertyAttribute", {}}; }
// The value a parameter takes when the request does not give it.
inline Base::TRttiAttribute Default(Base::TValue value) { return {"DefaultAttribute", {std::move(value)}}; }
inline Base::TRttiAttribute XDefault(bool value) { return {"XDefaultAttribute", {value}}; }

}  // namespace Rest
