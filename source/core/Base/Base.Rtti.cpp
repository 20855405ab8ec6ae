/*
 * Converts tagged values to native types for the invokers the RTTI builders generate, looks up
 * described members by name, and keeps the process-wide registry of class and interface
 * descriptions. The registry owns each description through a unique_ptr, so references returned by
 * Register stay valid as the vectors grow. Registration takes the lock exclusively and lookups
 * take it shared. Every lookup is a linear scan that returns the first match.
 */
#include "Base.Rtti.h"

#include <limits>
#include <mutex>

#include "Base.Text.h"

namespace Base {

namespace {

[[noreturn]] void InvalidCast() { throw EInvalidCast("Invalid class typecast"); }

// Accepts only int32, int64 or bool (true gives 1), widens to int64 and then range-checks against
// Wanted. For example, 300 to int8 throws because it exceeds 127, and -1 to uint8 throws because
// it is below 0. Doubles and strings are refused rather than truncated or parsed.
template <class Wanted>
Wanted Integral(const TValue& value) {
    int64_t number = 0;
    if (value.Is<int32_t>()) {
        number = value.As<int32_t>();
    } else if (value.Is<int64_t>()) {
        number = value.As<int64_t>();
    } else if (value.Is<bool>()) {
        number = value.As<bool>() ? 1 : 0;
    } else {
        InvalidCast();
    }
    if (number < std::numeric_limits<Wanted>::min() || number > std::numeric_limits<Wanted>::max()) {
        InvalidCast();
    }
    return static_cast<Wanted>(number);
}

// Comparison is exact and case-sensitive. With duplicate names, the earliest entry wins.
template <class Described>
const Described* FindNamed(const std::vector<Described>& items, std::string_view name) {
    for (const auto& item : items) {
        if (item.Name == name) {
            return &item;
        }
    }
    return nullptr;
}

}  // namespace

const TRttiAttribute* FindAttribute(const TAttributes& attributes, std::string_view name) {
    return FindNamed(attributes, name);
}

template <>
int32_t ValueTo<int32_t>(const TValue& value) {
    return Integral<int32_t>(value);
}

template <>
int64_t ValueTo<int64_t>(const TValue& value) {
    return Integral<int64_t>(value);
}

template <>
double ValueTo<double>(const TValue& value) {
    // A date-time converts to its numeric value. Integers and bools fall through to the integral
    // path.
    if (value.Is<double>()) {
        return value.As<double>();
    }
    if (value.Is<TDateTime>()) {
        return value.As<TDateTime>().Value();
    }
    return static_cast<double>(Integral<int64_t>(value));
}

template <>
bool ValueTo<bool>(const TValue& value) {
    if (!value.Is<bool>()) {
        InvalidCast();
    }
    return value.As<bool>();
}

template <>
std::string ValueTo<std::string>(const TValue& value) {
    if (!value.Is<std::string>()) {
        InvalidCast();
    }
    return value.As<std::string>();
}

template <>
TDateTime ValueTo<TDateTime>(const TValue& value) {
    // A double or an integer is taken as the date-time's numeric value.
    if (value.Is<TDateTime>()) {
        return value.As<TDateTime>();
    }
    if (value.Is<double>()) {
        return TDateTime(value.As<double>());
    }
    return TDateTime(static_cast<double>(Integral<int64_t>(value)));
}

template <>
TBytes ValueTo<TBytes>(const TValue& value) {
    if (!value.Is<TBytes>()) {
        InvalidCast();
    }
    return value.As<TBytes>();
}

template <>
int16_t ValueTo<int16_t>(const TValue& value) {
    return Integral<int16_t>(value);
}

template <>
int8_t ValueTo<int8_t>(const TValue& value) {
    return Integral<int8_t>(value);
}

template <>
uint8_t ValueTo<uint8_t>(const TValue& value) {
    return Integral<uint8_t>(value);
}

template <>
uint16_t ValueTo<uint16_t>(const TValue& value) {
    return Integral<uint16_t>(value);
}

template <>
uint32_t ValueTo<uint32_t>(const TValue& value) {
    return Integral<uint32_t>(value);
}

template <>
float ValueTo<float>(const TValue& value) {
    return static_cast<float>(ValueTo<double>(value));
}

template <>
TDate ValueTo<TDate>(const TValue& value) {
    return TDate(ValueTo<TDateTime>(value));
}

template <>
TTime ValueTo<TTime>(const TValue& value) {
    return TTime(ValueTo<TDateTime>(value));
}

template <>
TGuid ValueTo<TGuid>(const TValue& value) {
    // Only a string that parses as a braced GUID succeeds. Any other tag, or unparseable text,
    // throws.
    const auto guid = value.Is<std::string>() ? TGuid::ParseBraced(value.As<std::string>()) : std::nullopt;
    if (!guid) {
        InvalidCast();
    }
    return *guid;
}

TObject* ObjectOf(const TValue& value) {
    // An empty value stands for no object and yields nullptr. Any non-object tag throws.
    if (value.IsEmpty()) {
        return nullptr;
    }
    if (!value.Is<TObject*>()) {
        InvalidCast();
    }
    return value.As<TObject*>();
}

std::string ShortTypeName(const std::type_info& type) { return TypeName(type); }

const TRttiField* TRttiType::FindField(std::string_view name) const { return FindNamed(Fields, name); }

std::string_view TRttiType::EnumName(int32_t ordinal) const {
    // Ordinals are offset by EnumMin. For example, with EnumMin 1, ordinal 3 reads EnumNames[2].
    // Subtracting in int64 keeps the difference from overflowing int32. Out-of-range ordinals give
    // an empty view.
    const int64_t index = static_cast<int64_t>(ordinal) - EnumMin;
    if (index < 0 || index >= static_cast<int64_t>(EnumNames.size())) {
        return {};
    }
    return EnumNames[static_cast<size_t>(index)];
}

const TRttiMethod* TRttiInterface::FindMethod(std::string_view name) const { return FindNamed(Methods, name); }

const TRttiClass* TRttiClass::Parent() const {
    // The parent is resolved through the registry on each call, so it may be registered after the
    // child. An unregistered parent yields nullptr and ends the chain.
    return ParentType ? TRttiRegistry::Instance().FindClass(*ParentType) : nullptr;
}

const TRttiField* TRttiClass::FindField(std::string_view name) const { return FindNamed(Fields, name); }

const TRttiField* TRttiClass::FindProperty(std::string_view name) const { return FindNamed(Properties, name); }

bool TRttiClass::InheritsFrom(const TRttiClass& other) const {
    // Compares descriptions by address. A class counts as inheriting from itself.
    for (const TRttiClass* c = this; c != nullptr; c = c->Parent()) {
        if (c == &other) {
            return true;
        }
    }
    return false;
}

std::unique_ptr<TObject> TRttiClass::CreateWith(const std::vector<TValue>& args) const {
    // Only the argument count selects a constructor, and the first one with that arity is taken.
    // Mismatched types surface as conversion errors from inside Invoke.
    for (const TRttiConstructor& constructor : Constructors) {
        if (constructor.ParameterTypes.size() == args.size()) {
            return constructor.Invoke(args);
        }
    }
    throw EInvocationError(Format("No constructor of %s takes %d parameters", {Name, std::to_string(args.size())}));
}

TRttiRegistry& TRttiRegistry::Instance() {
    static TRttiRegistry registry;
    return registry;
}

// Duplicates are not detected. FindClass by type returns the earliest registration.
const TRttiClass& TRttiRegistry::Register(TRttiClass description) {
    std::unique_lock lock(FLock);
    FClasses.push_back(std::make_unique<TRttiClass>(std::move(description)));
    return *FClasses.back();
}

const TRttiInterface& TRttiRegistry::Register(TRttiInterface description) {
    std::unique_lock lock(FLock);
    FInterfaces.push_back(std::make_unique<TRttiInterface>(std::move(description)));
    return *FInterfaces.back();
}

std::vector<const TRttiClass*> TRttiRegistry::Classes() const {
    std::shared_lock lock(FLock);
    std::vector<const TRttiClass*> result;
    for (const auto& c : FClasses) {
        result.push_back(c.get());
    }
    return result;
}

std::vector<const TRttiInterface*> TRttiRegistry::Interfaces() const {
    std::shared_lock lock(FLock);
    std::vector<const TRttiInterface*> result;
    for (const auto& i : FInterfaces) {
        result.push_back(i.get());
    }
    return result;
}

const TRttiClass* TRttiRegistry::FindClass(std::type_index type) const {
    std::shared_lock lock(FLock);
    for (const auto& c : FClasses) {
        if (c->Type == type) {
            return c.get();
        }
    }
    return nullptr;
}

const TRttiClass* TRttiRegistry::FindClass(std::string_view qualifiedName) const {
    std::shared_lock lock(FLock);
    for (const auto& c : FClasses) {
        // Qualified names match case-insensitively.
        if (SameText(c->QualifiedName(), qualifiedName)) {
            return c.get();
        }
    }
    return nullptr;
}

const TRttiClass* TRttiRegistry::ClassOf(const TObject& object) const {
    // Uses the object's exact dynamic type. An object of an unregistered subclass gives nullptr
    // rather than its nearest registered ancestor.
    return FindClass(std::type_index(typeid(object)));
}

const TRttiInterface* TRttiRegistry::FindInterface(std::type_index type) const {
    std::shared_lock lock(FLock);
    for (const auto& i : FInterfaces) {
        if (i->Type == type) {
            return i.get();
        }
    }
    return nullptr;
}

}  // namespace Base
