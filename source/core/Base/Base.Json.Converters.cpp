/*
 * Builds, caches and looks up the objects that turn typed values into JSON and back, keyed by a
 * type token. TJsonConverters::Get checks its cache, then asks its factories in order, then the
 * primitive converters, and for class tokens the object converter factory. The container factory
 * added by the constructor is always the first factory asked. Whatever is made is kept for the
 * registry's lifetime. Container converters fetch their element converters through the same
 * registry while they are constructed, so nested types resolve recursively and share cached
 * converters. Converters named by class go through a process-wide table guarded by a mutex.
 */
#include "Base.Json.Converters.h"

#include <cmath>
#include <limits>
#include <map>
#include <mutex>

#include "Base.Base64.h"
#include "Base.Text.h"

namespace Base {

// A class token gives its class name and a type token its type name; a token with neither gives
// "(none)", so messages still read.
std::string TTypeToken::Name() const {
    if (FClass != nullptr) return FClass->Name;
    return FTypeInfo != nullptr ? FTypeInfo->Name : std::string("(none)");
}

// Both helpers always throw, so callers can use them as the last step of a failing branch.
void TJsonTypeConverter::FailRead(std::string_view typeName) {
    throw EConvertFromJsonError(Format("Cannot read JSON property of type \"%s\", invalid value.", {typeName}));
}

void TJsonTypeConverter::FailWrite(std::string_view typeName, std::string_view value) {
    throw EConvertToJsonError(
        Format("Cannot serialize property of type \"%s\", with value %s, to Json format", {typeName, value}));
}

namespace {

// ---------------------------------------------------------------------------------------
// Primitive converters. Each works on the C++ type that the type registry gives the kind,
// so values are written straight from their storage without a tagged copy.

template <class T>
class TNumberConverter final : public TJsonTypeConverter {
public:
    // Only a reference to the type descriptor is kept, for error messages, so the descriptor must
    // outlive the converter.
    explicit TNumberConverter(const TRttiType& type) : FType(type) {}

    // Integers are widened to int64_t before writing; every integer type registered below,
    // uint32_t included, fits in that range.
    void WriteJson(TJsonWriter& Writer, const void* Value) override {
        const T value = *static_cast<const T*>(Value);
        if constexpr (std::is_floating_point_v<T>) {
            Writer.WriteDouble(value);
        } else {
            Writer.WriteInteger(static_cast<int64_t>(value));
        }
    }

    void ReadJson(TJsonReader& Reader, void* Value) override {
        T& target = *static_cast<T*>(Value);
        const TJsonToken token = Reader.Peek();
        // A JSON null resets the target to zero rather than failing.
        if (token == TJsonToken::Null) {
            Reader.ReadNull();
            target = T{};
            return;
        }
        // Only number tokens are accepted here, although the reader itself would also convert a
        // quoted number.
        if (token != TJsonToken::Number) FailRead(FType.Name);
        if constexpr (std::is_floating_point_v<T>) {
            target = static_cast<T>(Reader.ReadDouble());
        } else {
            // Up to 32 bits are read as a 32-bit integer, wider ones as 64-bit.
            const int64_t number =
                sizeof(T) < 4 || (sizeof(T) == 4 && std::is_signed_v<T>) ? Reader.ReadInteger() : Reader.ReadInt64();
            // The range check turns a value the reader accepted into a read failure for this type.
            // For int8_t, 200 gives fits false, and for uint16_t, -1 fails the number >= 0 test.
            // Types read through ReadInteger are refused earlier, with the reader's own exception,
            // when the value lies outside int32_t.
            const bool fits = std::is_signed_v<T>
                                  ? number >= static_cast<int64_t>(std::numeric_limits<T>::min()) &&
                                        number <= static_cast<int64_t>(std::numeric_limits<T>::max())
                                  : number >= 0 && static_cast<uint64_t>(number) <=
                                                       static_cast<uint64_t>(std::numeric_limits<T>::max());
            if (!fits) FailRead(FType.Name);
            target = static_cast<T>(number);
        }
    }

private:
    const TRttiType& FType;
};

// Null reads as false. Any token other than a Boolean fails with the fixed name "Boolean", as this
// converter holds no type descriptor.
class TBooleanConverter final : public TJsonTypeConverter {
public:
    void WriteJson(TJsonWriter& Writer, const void* Value) override {
        Writer.WriteBoolean(*static_cast<const bool*>(Value));
    }
    void ReadJson(TJsonReader& Reader, void* Value) override {
        const TJsonToken token = Reader.Peek();
        if (token == TJsonToken::Null) {
            Reader.ReadNull();
            *static_cast<bool*>(Value) = false;
            return;
        }
        if (token != TJsonToken::Boolean) FailRead("Boolean");
        *static_cast<bool*>(Value) = Reader.ReadBoolean();
    }
};

// Values written as JSON strings: Text gives the string of a value, Parse the value of a
// string (false when it does not read).
template <class T, class Traits>
class TTextConverter final : public TJsonTypeConverter {
public:
    // The traits supply Write(writer, value) and Parse(text, value); Parse returns false when the
    // text does not convert.
    explicit TTextConverter(const TRttiType& type) : FType(type) {}

    void WriteJson(TJsonWriter& Writer, const void* Value) override {
        Traits::Write(Writer, *static_cast<const T*>(Value));
    }
    void ReadJson(TJsonReader& Reader, void* Value) override {
        const TJsonToken token = Reader.Peek();
        // Null gives a default-constructed value, such as an empty string or an empty byte array.
        if (token == TJsonToken::Null) {
            Reader.ReadNull();
            *static_cast<T*>(Value) = T{};
            return;
        }
        // Only string tokens are accepted, so a JSON number is not read into a string member.
        if (token != TJsonToken::Text) FailRead(FType.Name);
        const std::string text = Reader.ReadString();
        // Fields out of range raise the date and time encoding's own EConvertError.
        if (!Traits::Parse(text, *static_cast<T*>(Value))) FailRead(FType.Name);
    }

private:
    const TRttiType& FType;
};

// Any text is a valid string, so Parse never fails.
struct TStringTraits {
    static void Write(TJsonWriter& w, const std::string& v) { w.WriteString(v); }
    static bool Parse(const std::string& text, std::string& v) {
        v = text;
        return true;
    }
};

// Formats into a stack buffer of kDateTimeTextCapacity characters with the given function, which
// returns how many characters it wrote, and hands that span to WriteRawString.
template <size_t (*Format)(TDateTime, char*)>
struct TDateTextTraits {
    template <class D>
    static void Write(TJsonWriter& w, const D& v) {
        char text[kDateTimeTextCapacity];
        w.WriteRawString(std::string_view(text, Format(v, text)));
    }
};

// Adapts DateTimeToText to the function-pointer signature that TDateTextTraits takes.
size_t DateTimeText(TDateTime v, char* out) { return DateTimeToText(v, out); }

// Adapts a formatter that returns a std::string: its characters are copied into the caller's
// buffer and their count is returned.
template <std::string (*Text)(TDateTime)>
size_t CopiedText(TDateTime v, char* out) {
    const std::string text = Text(v);
    return text.copy(out, text.size());
}

struct TDateTimeTraits : TDateTextTraits<DateTimeText> {
    static bool Parse(const std::string& text, TDateTime& v) { return TryTextToDateTime(text, v); }
};
struct TDateTraits : TDateTextTraits<CopiedText<DateToText>> {
    // The text is parsed as a TDateTime and then assigned to the date type; ok alone decides
    // whether the converter fails.
    static bool Parse(const std::string& text, TDate& v) {
        TDateTime value;
        const bool ok = TryTextToDate(text, value);
        v = value;
        return ok;
    }
};
struct TTimeTraits : TDateTextTraits<CopiedText<TimeToText>> {
    static bool Parse(const std::string& text, TTime& v) {
        TDateTime value;
        const bool ok = TryTextToTime(text, value);
        v = value;
        return ok;
    }
};

// Bytes are written as Base64 text. A decode failure leaves the target untouched and makes the
// converter fail.
struct TBytesTraits {
    static void Write(TJsonWriter& w, const TBytes& v) { w.WriteRawString(Base64Encode(v)); }
    static bool Parse(const std::string& text, TBytes& v) {
        auto bytes = Base64Decode(text);
        if (bytes) v = std::move(*bytes);
        return bytes.has_value();
    }
};

// Same shape as the bytes traits: the GUID's own text form is written, TGuid::Parse reads it back,
// and the target is left untouched when parsing fails.
struct TGuidTraits {
    static void Write(TJsonWriter& w, const TGuid& v) { w.WriteRawString(v.ToString()); }
    static bool Parse(const std::string& text, TGuid& v) {
        const auto guid = TGuid::Parse(text);
        if (guid) v = *guid;
        return guid.has_value();
    }
};

// Enumerations are written by member name, or by the JSON name the type declares at the
// member's position; their storage is reached through the type's tagged-value access, as
// the registry knows no C++ type for them.
class TEnumerationConverter final : public TJsonTypeConverter {
public:
    // The name list is computed once, and a member's JSON name is then found by position: index =
    // ordinal - EnumMin.
    explicit TEnumerationConverter(const TRttiType& type) : FType(type), FNames(JsonEnumNames(type)) {}

    void WriteJson(TJsonWriter& Writer, const void* Value) override {
        // Example: with EnumMin 1 and names {"a","b","c"}, ordinal 3 gives position 2 and writes
        // "c". Ordinal 4 fails, and so does a position whose declared name is empty; the message
        // carries the ordinal.
        const int32_t ordinal = ValueTo<int32_t>(FType.Read(Value));
        const int64_t position = static_cast<int64_t>(ordinal) - FType.EnumMin;
        if (position < 0 || position >= static_cast<int64_t>(FNames.size()) || FNames[position].empty()) {
            FailWrite(FType.Name, std::to_string(ordinal));
        }
        Writer.WriteString(FNames[position]);
    }
    // Unlike the number, Boolean and text converters, this one does not accept null; only a string
    // matching one of the names reads. The first matching name wins, and its index plus EnumMin is
    // stored, so "b" above stores 2.
    void ReadJson(TJsonReader& Reader, void* Value) override {
        if (Reader.Peek() != TJsonToken::Text) FailRead(FType.Name);
        const std::string name = Reader.ReadString();
        for (size_t i = 0; i < FNames.size(); ++i) {
            if (FNames[i] == name) {
                FType.Write(Value, TValue(static_cast<int32_t>(i) + FType.EnumMin));
                return;
            }
        }
        FailRead(FType.Name);
    }

private:
    const TRttiType& FType;
    const std::vector<std::string> FNames;
};

// Types are compared by descriptor address, so this relies on TypeOf<T>() returning the same
// descriptor object on every call.
template <class T>
bool IsType(const TRttiType& type) {
    return &type == &TypeOf<T>();
}

// ---------------------------------------------------------------------------------------
// Container and reference converters of the base registry.

// A list: a JSON array, each element by the converter of its own type (an object's run-time
// class), null for an empty reference.
class TListConverter final : public TJsonTypeConverter {
public:
    // The element converter is looked up now, so constructing a list of an element type that has
    // no converter throws EJsonConverterNotFound. The reference stays valid because the registry
    // owns its converters through unique_ptr for its whole lifetime.
    TListConverter(TJsonConverters& converters, const TRttiType& type)
        : FType(type), FItem(converters.Get(*type.ItemType)) {}

    // Elements are written in index order through the element type's converter, each given the
    // element's address from the type's Item accessor.
    void WriteJson(TJsonWriter& Writer, const void* Value) override {
        Writer.WriteBeginArray();
        const size_t count = FType.Count(Value);
        for (size_t i = 0; i < count; ++i) FItem.WriteJson(Writer, FType.Item(Value, i));
        Writer.WriteEndArray();
    }
    // Reading a list always fails with the list's type name.
    void ReadJson(TJsonReader&, void*) override { FailRead(FType.Name); }

private:
    const TRttiType& FType;
    IJsonTypeConverter& FItem;
};

// A dictionary with text keys: a JSON object with the keys in order, each value by the
// converter of its type.
class TDictionaryConverter final : public TJsonTypeConverter {
public:
    TDictionaryConverter(TJsonConverters& converters, const TRttiType& type)
        : FType(type), FItem(converters.Get(*type.ItemType)) {}

    // Keys come from the type's Key accessor by index, so the JSON object's member order is the
    // container's order.
    void WriteJson(TJsonWriter& Writer, const void* Value) override {
        Writer.WriteBeginObject();
        const size_t count = FType.Count(Value);
        for (size_t i = 0; i < count; ++i) {
            Writer.WriteName(FType.Key(Value, i));
            FItem.WriteJson(Writer, FType.Item(Value, i));
        }
        Writer.WriteEndObject();
    }
    void ReadJson(TJsonReader&, void*) override { FailRead(FType.Name); }

private:
    const TRttiType& FType;
    IJsonTypeConverter& FItem;
};

// A member that refers to an object: nil is null, anything else goes to the converter of
// the declared class, which writes the object as itself.
class TObjectReferenceConverter final : public TJsonTypeConverter {
public:
    // The class converter comes from a class token, so it is the converter that writes the object
    // as itself.
    TObjectReferenceConverter(IJsonTypeConverter& classConverter, const TRttiType& type)
        : FClassConverter(classConverter), FType(type) {}

    // A class token's converter takes the address of a TObject*, so the pointer read out of the
    // member is placed in a local and that local's address is passed; a nil pointer is passed on
    // as it is.
    void WriteJson(TJsonWriter& Writer, const void* Value) override {
        TObject* object = FType.Object(Value);
        FClassConverter.WriteJson(Writer, &object);
    }
    void ReadJson(TJsonReader&, void*) override { FailRead(FType.Name); }

private:
    IJsonTypeConverter& FClassConverter;
    const TRttiType& FType;
};

// A run-time typed value, written by what it holds.
class TTaggedValueConverter final : public TJsonTypeConverter {
public:
    void WriteJson(TJsonWriter& Writer, const void* Value) override {
        WriteTaggedValue(Writer, *static_cast<const TValue*>(Value));
    }
    // Numbers the reader reports as float become doubles and all other numbers int64_t; objects,
    // arrays and names fail.
    void ReadJson(TJsonReader& Reader, void* Value) override {
        TValue& value = *static_cast<TValue*>(Value);
        switch (Reader.Peek()) {
            // The comma operator consumes the null and then empties the value.
            case TJsonToken::Null: Reader.ReadNull(), value = TValue(); break;
            case TJsonToken::Boolean: value = Reader.ReadBoolean(); break;
            case TJsonToken::Text: value = Reader.ReadString(); break;
            case TJsonToken::Number:
                if (Reader.IsFloat()) {
                    value = Reader.ReadDouble();
                } else {
                    value = Reader.ReadInt64();
                }
                break;
            default: FailRead("TValue");
        }
    }
};

class TContainerFactory final : public IJsonConverterFactory {
public:
    // Returning nullptr means the token is not handled here, and TJsonConverters::Create moves on
    // to the next source. Tagged values are matched first, by address. Lists need an element type,
    // and dictionaries need both an element type and a Key accessor.
    std::unique_ptr<IJsonTypeConverter> GetConverter(TJsonConverters& Converters, const TTypeToken& Token) override {
        const TRttiType* type = Token.FTypeInfo;
        if (type == nullptr) return nullptr;
        if (type == &TypeOf<TValue>()) return std::make_unique<TTaggedValueConverter>();
        if (type->Kind == TTypeKind::List && type->ItemType != nullptr) {
            return std::make_unique<TListConverter>(Converters, *type);
        }
        if (type->Kind == TTypeKind::Dictionary && type->ItemType != nullptr && type->Key) {
            return std::make_unique<TDictionaryConverter>(Converters, *type);
        }
        if (type->Kind == TTypeKind::Class && type->ClassType) {
            // A class-typed member resolves its class through the RTTI registry, and an
            // unregistered class yields no converter here. Converters.Get then builds or reuses
            // the class token's converter, which may come from the object converter factory; Get
            // throws when nothing converts the class.
            const TRttiClass* clazz = TRttiRegistry::Instance().FindClass(*type->ClassType);
            if (clazz == nullptr) return nullptr;
            return std::make_unique<TObjectReferenceConverter>(Converters.Get(TTypeToken::OfClass(*clazz)), *type);
        }
        return nullptr;
    }
};

// Function-local statics are constructed on first call, so registrations made during other units'
// static initialisation find them ready.
std::mutex& ConverterClassesLock() {
    static std::mutex lock;
    return lock;
}

// std::less<> lets Create look names up by string_view without building a std::string.
std::map<std::string, TJsonConverterClasses::TCreate, std::less<>>& ConverterClasses() {
    static std::map<std::string, TJsonConverterClasses::TCreate, std::less<>> classes;
    return classes;
}

}  // namespace

// With no JsonEnumValuesAttribute, or with one whose first argument is not a string, the member
// names are used unchanged.
std::vector<std::string> JsonEnumNames(const TRttiType& type) {
    const TRttiAttribute* declared = FindAttribute(type.Attributes, "JsonEnumValuesAttribute");
    if (declared == nullptr || declared->Args.empty() || !declared->Args[0].Is<std::string>()) return type.EnumNames;
    std::vector<std::string> names;
    std::string_view rest = declared->Args[0].As<std::string>();
    // Splits on commas and trims each piece; the last piece is taken with substr(0, npos).
    // Example: "a, b,,c" gives "a", "b", "" and "c", and the empty entry makes that member
    // unwritable.
    while (true) {
        const size_t comma = rest.find(',');
        names.emplace_back(Trim(rest.substr(0, comma)));
        if (comma == std::string_view::npos) return names;
        rest.remove_prefix(comma + 1);
    }
}

// The checks run in order, and any other content is written as null. Dates are written as
// DateTimeToText text and bytes as Base64, so reading such JSON back through TTaggedValueConverter
// yields strings.
void WriteTaggedValue(TJsonWriter& Writer, const TValue& Value) {
    if (Value.Is<bool>()) {
        Writer.WriteBoolean(Value.As<bool>());
    } else if (Value.Is<int32_t>()) {
        Writer.WriteInteger(Value.As<int32_t>());
    } else if (Value.Is<int64_t>()) {
        Writer.WriteInteger(Value.As<int64_t>());
    } else if (Value.Is<double>()) {
        Writer.WriteDouble(Value.As<double>());
    } else if (Value.Is<std::string>()) {
        Writer.WriteString(Value.As<std::string>());
    } else if (Value.Is<TDateTime>()) {
        Writer.WriteString(DateTimeToText(Value.As<TDateTime>()));
    } else if (Value.Is<TBytes>()) {
        Writer.WriteString(Base64Encode(Value.As<TBytes>()));
    } else {
        Writer.WriteNull();
    }
}

// Types are matched by descriptor identity in a fixed order. The result is nullptr when nothing
// matches, so TJsonConverters::Create goes on to the object converter factory.
std::unique_ptr<IJsonTypeConverter> CreatePrimitiveConverter(const TRttiType& type) {
    if (IsType<int32_t>(type)) return std::make_unique<TNumberConverter<int32_t>>(type);
    if (IsType<int16_t>(type)) return std::make_unique<TNumberConverter<int16_t>>(type);
    if (IsType<int8_t>(type)) return std::make_unique<TNumberConverter<int8_t>>(type);
    if (IsType<uint8_t>(type)) return std::make_unique<TNumberConverter<uint8_t>>(type);
    if (IsType<uint16_t>(type)) return std::make_unique<TNumberConverter<uint16_t>>(type);
    if (IsType<uint32_t>(type)) return std::make_unique<TNumberConverter<uint32_t>>(type);
    if (IsType<int64_t>(type)) return std::make_unique<TNumberConverter<int64_t>>(type);
    if (IsType<bool>(type)) return std::make_unique<TBooleanConverter>();
    if (IsType<double>(type)) return std::make_unique<TNumberConverter<double>>(type);
    if (IsType<float>(type)) return std::make_unique<TNumberConverter<float>>(type);
    if (IsType<TDateTime>(type)) return std::make_unique<TTextConverter<TDateTime, TDateTimeTraits>>(type);
    if (IsType<TDate>(type)) return std::make_unique<TTextConverter<TDate, TDateTraits>>(type);
    if (IsType<TTime>(type)) return std::make_unique<TTextConverter<TTime, TTimeTraits>>(type);
    if (IsType<TBytes>(type)) return std::make_unique<TTextConverter<TBytes, TBytesTraits>>(type);
    if (IsType<std::string>(type)) return std::make_unique<TTextConverter<std::string, TStringTraits>>(type);
    if (IsType<TGuid>(type)) return std::make_unique<TTextConverter<TGuid, TGuidTraits>>(type);
    // Enumerations are handled only when the type has both Read and Write accessors, since the
    // converter reaches their storage through them.
    if (type.Kind == TTypeKind::Enumeration && type.Read && type.Write) {
        return std::make_unique<TEnumerationConverter>(type);
    }
    return nullptr;
}

// A second registration under the same name replaces the first.
void TJsonConverterClasses::Register(std::string className, TCreate create) {
    std::lock_guard lock(ConverterClassesLock());
    ConverterClasses()[std::move(className)] = std::move(create);
}

// The factory is copied out under the lock and called after the lock is released. A factory that
// itself registers or creates converter classes therefore does not deadlock on the non-recursive
// std::mutex.
std::unique_ptr<IJsonTypeConverter> TJsonConverterClasses::Create(std::string_view className,
                                                                  TJsonConverters& converters, const TRttiType& type) {
    TCreate create;
    {
        std::lock_guard lock(ConverterClassesLock());
        const auto found = ConverterClasses().find(className);
        if (found == ConverterClasses().end()) {
            throw EJsonConverterNotFound(Format("Could not find JSON converter for type \"%s\"", {className}));
        }
        create = found->second;
    }
    return create(converters, type);
}

// The container factory is inserted first, so it is asked before any factory added later with
// AddFactory.
TJsonConverters::TJsonConverters() { FCustomFactories.push_back(std::make_shared<TContainerFactory>()); }

TJsonConverters::~TJsonConverters() = default;

// A null result is not cached, so a type that nothing converts is searched again on every lookup.
IJsonTypeConverter* TJsonConverters::Find(const TTypeToken& Token) {
    const auto cached = FConverters.find(Token);
    if (cached != FConverters.end()) return cached->second.get();
    std::unique_ptr<IJsonTypeConverter> converter = Create(Token);
    if (converter == nullptr) return nullptr;
    // A converter may have asked for others while it was made; the map may have grown.
    return FConverters.emplace(Token, std::move(converter)).first->second.get();
}

// Get is Find that throws, and the message names the token.
IJsonTypeConverter& TJsonConverters::Get(const TTypeToken& Token) {
    IJsonTypeConverter* converter = Find(Token);
    if (converter == nullptr) {
        throw EJsonConverterNotFound(Format("Could not find JSON converter for type \"%s\"", {Token.Name()}));
    }
    return *converter;
}

// Custom factories win over the primitive converters, so a factory can replace how even int32_t is
// handled. The object factory is asked only for class tokens, and its result is final, null
// included.
std::unique_ptr<IJsonTypeConverter> TJsonConverters::Create(const TTypeToken& Token) {
    for (const auto& factory : FCustomFactories) {
        if (auto converter = factory->GetConverter(*this, Token)) return converter;
    }
    if (Token.FTypeInfo != nullptr) {
        if (auto converter = CreatePrimitiveConverter(*Token.FTypeInfo)) return converter;
    }
    if (Token.FClass != nullptr && FObjectConverterFactory != nullptr) {
        return FObjectConverterFactory->GetConverter(*this, Token);
    }
    return nullptr;
}

// Converters already cached keep being returned; a factory added later only affects tokens not yet
// looked up.
void TJsonConverters::AddFactory(std::shared_ptr<IJsonConverterFactory> Factory) {
    FCustomFactories.push_back(std::move(Factory));
}

// As with AddFactory, converters already cached are unaffected.
void TJsonConverters::SetObjectConverterFactory(std::shared_ptr<IJsonConverterFactory> Factory) {
    FObjectConverterFactory = std::move(Factory);
}

}  // namespace Base
