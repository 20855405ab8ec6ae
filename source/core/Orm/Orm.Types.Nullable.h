#pragma once

#include "Base.Rtti.Builder.h"
#include "Orm.Types.Exceptions.h"

namespace Orm {

// The type of SNull, so that the null constant converts to every Nullable<T>.
struct TNullRecord {};
inline constexpr TNullRecord SNull{};

// A value that may be NULL. Value-initialised storage is NULL. The mapping and payload
// layers read and write FValue and FHasValue directly through the type registry.
template <class T>
struct Nullable {
    T FValue{};
    bool FHasValue = false;

    Nullable() = default;
    Nullable(TNullRecord) {}
    Nullable(const T& value) : FValue(value), FHasValue(true) {}

    static Nullable Create(const T& value) { return Nullable(value); }

    bool HasValue() const { return FHasValue; }
    bool IsNull() const { return !FHasValue; }

    const T& Value() const {
        if (!FHasValue) {
            throw ENullConvertException(Base::TypeOf<T>().Name);
        }
        return FValue;
    }
    // Explicit so that comparing with a plain T always goes through Nullable's operators.
    explicit operator T() const { return Value(); }

    friend bool operator==(const Nullable& a, const Nullable& b) {
        if (a.FHasValue && b.FHasValue) {
            return a.FValue == b.FValue;
        }
        return a.FHasValue == b.FHasValue;
    }
    friend bool operator<(const Nullable& a, const Nullable& b) { return Both(a, b), a.FValue < b.FValue; }
    friend bool operator<=(const Nullable& a, const Nullable& b) { return Both(a, b), a.FValue <= b.FValue; }
    friend bool operator>(const Nullable& a, const Nullable& b) { return Both(a, b), a.FValue > b.FValue; }
    friend bool operator>=(const Nullable& a, const Nullable& b) { return Both(a, b), a.FValue >= b.FValue; }

private:
    static void Both(const Nullable& a, const Nullable& b) {
        if (!a.FHasValue || !b.FHasValue) {
            throw ENullValueException();
        }
    }
};

}  // namespace Orm

namespace Base {

// A record with the fields FValue and FHasValue, named so that the mapping recognises it.
template <class T>
struct TTypeTraits<Orm::Nullable<T>> {
    static TRttiType Make() {
        TRttiType type;
        type.Name = "Nullable<" + TypeOf<T>().Name + ">";
        type.QualifiedName = "Orm.Types.Nullable.Nullable<" + TypeOf<T>().QualifiedName + ">";
        type.Kind = TTypeKind::Record;
        type.Fields.push_back(RecordField("FValue", &Orm::Nullable<T>::FValue));
        type.Fields.push_back(RecordField("FHasValue", &Orm::Nullable<T>::FHasValue));
        return type;
    }
};

}  // namespace Base
