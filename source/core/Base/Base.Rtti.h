#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "Base.Exceptions.h"
#include "Base.Guid.h"
#include "Base.Object.h"
#include "Base.Stream.h"
#include "Base.Value.h"

namespace Base {

QM_DECLARE_EXCEPTION(EInvalidCast, Exception);
QM_DECLARE_EXCEPTION(EInvocationError, Exception);

// An attribute as written on a class, member, method or parameter: the attribute class
// name and its constructor arguments.
struct TRttiAttribute {
    std::string Name;
    std::vector<TValue> Args;
};
using TAttributes = std::vector<TRttiAttribute>;

const TRttiAttribute* FindAttribute(const TAttributes& attributes, std::string_view name);

enum class TTypeKind {
    Unknown,
    ShortInt,
    Byte,
    SmallInt,
    Word,
    Integer,
    Cardinal,
    Int64,
    Char,
    WideChar,
    String,
    AnsiString,
    WideString,
    DateTime,
    Date,
    Time,
    Single,
    Double,
    Extended,
    Currency,
    Boolean,
    Guid,
    Bytes,
    Blob,
    Enumeration,
    Record,
    Class,
    List,
    Stream,
    Dictionary,
};

struct TRttiField;

// A declared type. Scalar types read and write a value at an address as a tagged value;
// record types (Nullable<T>) are reached through their fields instead; references to
// objects, lists and dictionaries are reached through Object and Count / Item (/ Key).
struct TRttiType {
    std::string Name;           // "Integer", "Nullable<string>"
    std::string QualifiedName;  // "System.Integer"
    TTypeKind Kind = TTypeKind::Unknown;
    TAttributes Attributes;
    std::vector<TRttiField> Fields;
    std::function<TValue(const void*)> Read;
    std::function<void(void*, const TValue&)> Write;
    // The value as a member of this type would hold it (EInvalidCast when it cannot), and
    // storage for one value of the type; both set for every type made from a C++ type
    // that can be read and written.
    std::function<TValue(const TValue&)> Cast;
    std::function<std::shared_ptr<void>()> NewValue;

    // Enumeration: the member names by ordinal, from EnumMin on.
    std::vector<std::string> EnumNames;
    int32_t EnumMin = 0;
    // Class: the declared class of the reference and the object it holds (none for nil).
    std::optional<std::type_index> ClassType;
    std::function<TObject*(const void*)> Object;
    // Stores a reference (an owning one takes the object over); EInvalidCast for an object
    // of another class.
    std::function<void(void*, TObject*)> SetObject;
    // The reference owns its object (a unique_ptr member).
    bool OwnsObject = false;
    // List: the element type, the number of elements and the address of one.
    const TRttiType* ItemType = nullptr;
    std::function<size_t(const void*)> Count;
    std::function<const void*(const void*, size_t)> Item;
    // Dictionary: the key of an element, in the order of Item.
    std::function<std::string_view(const void*, size_t)> Key;
    // A list or dictionary held by an owner that may hold none: false when it holds none.
    // Empty for values that always exist.
    std::function<bool(const void*)> Assigned;

    const TRttiField* FindField(std::string_view name) const;
    // The member name of an ordinal, empty when it names none.
    std::string_view EnumName(int32_t ordinal) const;
};

enum class TMemberKind { Field, Prop };

// A field or property of a class, or a field of a record. Address maps the owner's
// address to the member's: the owner is the TObject for class members and the record
// itself for record fields.
struct TRttiField {
    std::string Name;
    TMemberKind Kind = TMemberKind::Field;
    const TRttiType* Type = nullptr;
    TAttributes Attributes;
    std::function<void*(void*)> Address;

    TValue GetValue(void* owner) const { return Type->Read(Address(owner)); }
    void SetValue(void* owner, const TValue& value) const { Type->Write(Address(owner), value); }
    TValue GetValue(TObject& owner) const { return GetValue(static_cast<void*>(&owner)); }
    void SetValue(TObject& owner, const TValue& value) const { SetValue(static_cast<void*>(&owner), value); }
};

// Converts a tagged value to a C++ value: integers between widths when the value fits,
// integers to floating point, date-times from day counts; anything else raises EInvalidCast.
template <class T>
T ValueTo(const TValue& value);
template <>
int32_t ValueTo<int32_t>(const TValue& value);
template <>
int64_t ValueTo<int64_t>(const TValue& value);
template <>
double ValueTo<double>(const TValue& value);
template <>
bool ValueTo<bool>(const TValue& value);
template <>
std::string ValueTo<std::string>(const TValue& value);
template <>
TDateTime ValueTo<TDateTime>(const TValue& value);
template <>
TBytes ValueTo<TBytes>(const TValue& value);
template <>
int16_t ValueTo<int16_t>(const TValue& value);
template <>
int8_t ValueTo<int8_t>(const TValue& value);
template <>
uint8_t ValueTo<uint8_t>(const TValue& value);
template <>
uint16_t ValueTo<uint16_t>(const TValue& value);
template <>
uint32_t ValueTo<uint32_t>(const TValue& value);
template <>
float ValueTo<float>(const TValue& value);
template <>
TDate ValueTo<TDate>(const TValue& value);
template <>
TTime ValueTo<TTime>(const TValue& value);
template <>
TGuid ValueTo<TGuid>(const TValue& value);

// Describes the C++ types a member, parameter or result may have. Specialised for every
// supported type; Nullable<T> adds its own next to its definition.
template <class T>
struct TTypeTraits;

template <class T>
const TRttiType& TypeOf() {
    static const TRttiType type = [] {
        TRttiType made = TTypeTraits<T>::Make();
        if constexpr (std::is_default_constructible_v<T>) {
            if (made.Read && made.Write) {
                made.Cast = [](const TValue& value) {
                    T held{};
                    TypeOf<T>().Write(&held, value);
                    return TypeOf<T>().Read(&held);
                };
                made.NewValue = [] { return std::shared_ptr<void>(std::make_shared<T>()); };
            }
        }
        return made;
    }();
    return type;
}

// The object a tagged value refers to: none for an empty value, EInvalidCast for a value
// that is no object.
TObject* ObjectOf(const TValue& value);

// The object a tagged value refers to as a T; EInvalidCast for an object of another class.
template <class T>
T* ObjectAs(const TValue& value) {
    TObject* object = ObjectOf(value);
    T* typed = dynamic_cast<T*>(object);
    if (object != nullptr && typed == nullptr) throw EInvalidCast("Invalid class typecast");
    return typed;
}

template <class T, TTypeKind kind>
struct TScalarTraits {
    static TRttiType Make(std::string name, std::string qualified = {}) {
        TRttiType type;
        type.QualifiedName = qualified.empty() ? "System." + name : std::move(qualified);
        type.Name = std::move(name);
        type.Kind = kind;
        type.Read = [](const void* at) { return TValue(*static_cast<const T*>(at)); };
        // Writing nothing stores the type's default, as an unset value reads back.
        type.Write = [](void* at, const TValue& v) { *static_cast<T*>(at) = v.IsEmpty() ? T{} : ValueTo<T>(v); };
        return type;
    }
};

// A type known only by its names and kind, for references to classes outside the registry.
inline TRttiType NamedType(std::string name, std::string qualifiedName, TTypeKind kind) {
    TRttiType type;
    type.Name = std::move(name);
    type.QualifiedName = std::move(qualifiedName);
    type.Kind = kind;
    return type;
}

template <>
struct TTypeTraits<int32_t> : TScalarTraits<int32_t, TTypeKind::Integer> {
    static TRttiType Make() { return TScalarTraits::Make("Integer"); }
};
template <>
struct TTypeTraits<int64_t> : TScalarTraits<int64_t, TTypeKind::Int64> {
    static TRttiType Make() { return TScalarTraits::Make("Int64"); }
};
template <>
struct TTypeTraits<double> : TScalarTraits<double, TTypeKind::Double> {
    static TRttiType Make() { return TScalarTraits::Make("Double"); }
};
template <>
struct TTypeTraits<bool> : TScalarTraits<bool, TTypeKind::Boolean> {
    static TRttiType Make() { return TScalarTraits::Make("Boolean"); }
};
template <>
struct TTypeTraits<std::string> : TScalarTraits<std::string, TTypeKind::String> {
    static TRttiType Make() { return TScalarTraits::Make("string"); }
};
template <>
struct TTypeTraits<TDateTime> : TScalarTraits<TDateTime, TTypeKind::DateTime> {
    static TRttiType Make() { return TScalarTraits::Make("TDateTime"); }
};
template <>
struct TTypeTraits<TBytes> : TScalarTraits<TBytes, TTypeKind::Bytes> {
    static TRttiType Make() { return TScalarTraits::Make("TBytes", "System.SysUtils.TBytes"); }
};
template <>
struct TTypeTraits<int16_t> : TScalarTraits<int16_t, TTypeKind::SmallInt> {
    static TRttiType Make() { return TScalarTraits::Make("SmallInt"); }
};
template <>
struct TTypeTraits<int8_t> : TScalarTraits<int8_t, TTypeKind::ShortInt> {
    static TRttiType Make() { return TScalarTraits::Make("ShortInt"); }
};
template <>
struct TTypeTraits<uint8_t> : TScalarTraits<uint8_t, TTypeKind::Byte> {
    static TRttiType Make() { return TScalarTraits::Make("Byte"); }
};
template <>
struct TTypeTraits<uint16_t> : TScalarTraits<uint16_t, TTypeKind::Word> {
    static TRttiType Make() { return TScalarTraits::Make("Word"); }
};
template <>
struct TTypeTraits<uint32_t> : TScalarTraits<uint32_t, TTypeKind::Cardinal> {
    static TRttiType Make() { return TScalarTraits::Make("Cardinal"); }
};
template <>
struct TTypeTraits<float> : TScalarTraits<float, TTypeKind::Single> {
    static TRttiType Make() { return TScalarTraits::Make("Single"); }
};
template <>
struct TTypeTraits<TDate> : TScalarTraits<TDate, TTypeKind::Date> {
    static TRttiType Make() { return TScalarTraits::Make("TDate"); }
};
template <>
struct TTypeTraits<TTime> : TScalarTraits<TTime, TTypeKind::Time> {
    static TRttiType Make() { return TScalarTraits::Make("TTime"); }
};
// Held as its 36-character text in tagged values.
template <>
struct TTypeTraits<TGuid> {
    static TRttiType Make() {
        TRttiType type = NamedType("TGUID", "System.TGUID", TTypeKind::Guid);
        type.Read = [](const void* at) { return TValue(static_cast<const TGuid*>(at)->ToString()); };
        type.Write = [](void* at, const TValue& v) {
            *static_cast<TGuid*>(at) = v.IsEmpty() ? TGuid{} : ValueTo<TGuid>(v);
        };
        return type;
    }
};

// A member that holds a tagged value of any kind.
template <>
struct TTypeTraits<TValue> {
    static TRttiType Make() {
        TRttiType type = NamedType("TValue", "System.Rtti.TValue", TTypeKind::Unknown);
        type.Read = [](const void* at) { return *static_cast<const TValue*>(at); };
        type.Write = [](void* at, const TValue& v) { *static_cast<TValue*>(at) = v; };
        return type;
    }
};

// The stream type of parameters and results that carry raw bytes; a stream is referred to
// as an object.
template <>
struct TTypeTraits<TStream*> {
    static TRttiType Make() {
        TRttiType type = NamedType("TStream", "System.Classes.TStream", TTypeKind::Stream);
        type.Read = [](const void* at) { return TValue(static_cast<TObject*>(*static_cast<TStream* const*>(at))); };
        type.Write = [](void* at, const TValue& v) { *static_cast<TStream**>(at) = ObjectAs<TStream>(v); };
        return type;
    }
};

// An enumeration: its ordinals read and write as 32-bit integers. Specialise TTypeTraits
// for an enumeration with `return EnumType<E>("TName", {"First", "Second"});`.
template <class E>
TRttiType EnumType(std::string name, std::vector<std::string> names, int32_t minimum = 0) {
    static_assert(std::is_enum_v<E>);
    TRttiType type;
    type.QualifiedName = name;
    type.Name = std::move(name);
    type.Kind = TTypeKind::Enumeration;
    type.EnumNames = std::move(names);
    type.EnumMin = minimum;
    type.Read = [](const void* at) { return TValue(static_cast<int32_t>(*static_cast<const E*>(at))); };
    type.Write = [](void* at, const TValue& v) {
        *static_cast<E*>(at) = static_cast<E>(v.IsEmpty() ? 0 : ValueTo<int32_t>(v));
    };
    return type;
}

// The readable name of a described class type, without namespaces.
std::string ShortTypeName(const std::type_info& type);

// A reference to an object of class T (or of a class derived from it): a plain pointer that
// does not own it, or a unique_ptr that does.
template <class T>
requires std::is_base_of_v<TObject, T>
struct TTypeTraits<T*> {
    static TRttiType Make() {
        TRttiType type;
        type.Name = ShortTypeName(typeid(T));
        type.QualifiedName = type.Name;
        type.Kind = TTypeKind::Class;
        type.ClassType = typeid(T);
        type.Object = [](const void* at) -> TObject* { return *static_cast<T* const*>(at); };
        type.SetObject = [](void* at, TObject* object) { *static_cast<T**>(at) = Cast(object); };
        type.Read = [](const void* at) { return TValue(static_cast<TObject*>(*static_cast<T* const*>(at))); };
        type.Write = [](void* at, const TValue& v) { *static_cast<T**>(at) = ObjectAs<T>(v); };
        return type;
    }
    static T* Cast(TObject* object) { return ObjectAs<T>(TValue(object)); }
};

template <class T>
requires std::is_base_of_v<TObject, T>
struct TTypeTraits<std::unique_ptr<T>> {
    static TRttiType Make() {
        TRttiType type = TTypeTraits<T*>::Make();
        type.Object = [](const void* at) -> TObject* { return static_cast<const std::unique_ptr<T>*>(at)->get(); };
        type.SetObject = [](void* at, TObject* object) {
            static_cast<std::unique_ptr<T>*>(at)->reset(TTypeTraits<T*>::Cast(object));
        };
        // Read as a reference like any object; a tagged value never hands ownership over,
        // so nothing is written through one.
        type.Read = [](const void* at) {
            return TValue(static_cast<TObject*>(static_cast<const std::unique_ptr<T>*>(at)->get()));
        };
        type.Write = nullptr;
        type.OwnsObject = true;
        return type;
    }
};

// A list of values or object references, in order.
template <class T>
struct TTypeTraits<std::vector<T>> {
    static TRttiType Make() {
        TRttiType type;
        type.ItemType = &TypeOf<T>();
        type.Name = "TList<" + type.ItemType->Name + ">";
        type.QualifiedName = "System.Generics.Collections." + type.Name;
        type.Kind = TTypeKind::List;
        type.Count = [](const void* at) { return static_cast<const std::vector<T>*>(at)->size(); };
        type.Item = [](const void* at, size_t i) -> const void* {
            return &(*static_cast<const std::vector<T>*>(at))[i];
        };
        return type;
    }
};

// A list as an object: a method's list result travels as a tagged value this way, and is
// freed by whoever takes it over, like any object a method returns.
class TListObject : public TObject {
public:
    // The address of the std::vector held.
    virtual const void* Data() const = 0;
};

template <class T>
class TList final : public TListObject {
public:
    explicit TList(std::vector<T> items = {}) : Items(std::move(items)) {}
    const void* Data() const override { return &Items; }
    std::vector<T> Items;
};

class TRttiInterface;

enum class TParamFlag { None, Var, Out, Const };

struct TRttiParameter {
    std::string Name;
    const TRttiType* Type = nullptr;
    TParamFlag Flag = TParamFlag::None;
    TAttributes Attributes;
};

// Calls the method on an object implementing its interface; var and out arguments are
// written back into the list. An object the method returns (a list comes back boxed in a
// TList) is handed to the caller, who frees it unless something else holds it.
using TInvoker = std::function<TValue(TObject&, std::vector<TValue>&)>;

struct TRttiMethod {
    std::string Name;
    const TRttiType* ResultType = nullptr;  // none for a procedure
    TAttributes Attributes;
    std::vector<TRttiParameter> Parameters;
    TInvoker Invoke;
};

class TRttiInterface {
public:
    std::string UnitName;
    std::string Name;
    std::string Guid;
    TAttributes Attributes;
    std::vector<TRttiMethod> Methods;
    std::type_index Type = typeid(void);
    std::function<bool(const TObject&)> IsImplementedBy;

    std::string QualifiedName() const { return UnitName + "." + Name; }
    const TRttiMethod* FindMethod(std::string_view name) const;
};

// A constructor taking tagged arguments, converted as method arguments are.
struct TRttiConstructor {
    std::vector<const TRttiType*> ParameterTypes;
    std::function<std::unique_ptr<TObject>(const std::vector<TValue>&)> Invoke;
};

class TRttiClass {
public:
    std::string UnitName;
    std::string Name;
    TAttributes Attributes;
    std::vector<TRttiField> Fields;      // declaration order
    std::vector<TRttiField> Properties;  // declaration order
    std::vector<std::type_index> Interfaces;
    std::type_index Type = typeid(void);
    std::optional<std::type_index> ParentType;         // none: derives from the root class only
    std::function<std::unique_ptr<TObject>()> Create;  // empty for abstract classes
    std::vector<TRttiConstructor> Constructors;        // declaration order

    std::string QualifiedName() const { return UnitName + "." + Name; }
    const TRttiClass* Parent() const;
    const TRttiField* FindField(std::string_view name) const;
    const TRttiField* FindProperty(std::string_view name) const;
    bool InheritsFrom(const TRttiClass& other) const;
    // Through the first constructor taking as many parameters as values are given;
    // EInvocationError when there is none.
    std::unique_ptr<TObject> CreateWith(const std::vector<TValue>& args) const;
};

// The program's described classes and interfaces. Units register their own at start-up;
// afterwards it is only read.
class TRttiRegistry {
public:
    static TRttiRegistry& Instance();

    const TRttiClass& Register(TRttiClass description);
    const TRttiInterface& Register(TRttiInterface description);

    std::vector<const TRttiClass*> Classes() const;
    std::vector<const TRttiInterface*> Interfaces() const;
    const TRttiClass* FindClass(std::type_index type) const;
    const TRttiClass* FindClass(std::string_view qualifiedName) const;  // case-insensitive
    const TRttiClass* ClassOf(const TObject& object) const;
    const TRttiInterface* FindInterface(std::type_index type) const;

private:
    mutable std::shared_mutex FLock;
    std::vector<std::unique_ptr<TRttiClass>> FClasses;
    std::vector<std::unique_ptr<TRttiInterface>> FInterfaces;
};

}  // namespace Base
