#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Base.Json.Reader.h"
#include "Base.Json.Writer.h"
#include "Base.Rtti.h"

namespace Base {

class TJsonConverters;

// The key of a converter: a declared type (with its element type for lists), or a class
// when an object is written as itself rather than through a member that refers to it.
struct TTypeToken {
    const TRttiType* FTypeInfo = nullptr;
    const TRttiType* FItemTypeInfo = nullptr;
    const TRttiClass* FClass = nullptr;

    static TTypeToken Of(const TRttiType& type) { return {&type, type.ItemType, nullptr}; }
    static TTypeToken OfClass(const TRttiClass& clazz) { return {nullptr, nullptr, &clazz}; }
    bool operator==(const TTypeToken&) const = default;
    // The declared name, for messages.
    std::string Name() const;
};

struct TTypeTokenHash {
    size_t operator()(const TTypeToken& token) const noexcept {
        return std::hash<const void*>()(token.FTypeInfo) ^ (std::hash<const void*>()(token.FClass) << 1);
    }
};

// Turns a value of one type into JSON and back. The value is given by its address: a value
// of the declared type for a type token, a TObject* for a class token.
class IJsonTypeConverter {
public:
    virtual ~IJsonTypeConverter() = default;
    virtual void WriteJson(TJsonWriter& Writer, const void* Value) = 0;
    virtual void ReadJson(TJsonReader& Reader, void* Value) = 0;
};

// Base of the converters, with the errors they raise.
class TJsonTypeConverter : public IJsonTypeConverter {
public:
    QM_DECLARE_EXCEPTION(EConvertToJsonError, Exception);
    QM_DECLARE_EXCEPTION(EConvertFromJsonError, Exception);

    // "Cannot read JSON property of type "Integer", invalid value."
    [[noreturn]] static void FailRead(std::string_view typeName);
    [[noreturn]] static void FailWrite(std::string_view typeName, std::string_view value);
};

QM_DECLARE_EXCEPTION(EJsonConverterNotFound, Exception);
QM_DECLARE_EXCEPTION(ECircularReferenceError, Exception);

// Makes the converter for a type token, or none when it does not handle that type.
class IJsonConverterFactory {
public:
    virtual ~IJsonConverterFactory() = default;
    virtual std::unique_ptr<IJsonTypeConverter> GetConverter(TJsonConverters& Converters, const TTypeToken& Token) = 0;
};

// Converter classes that members name through JsonConverterAttribute, by class name.
// Units register theirs at start-up; afterwards the table is only read.
class TJsonConverterClasses {
public:
    using TCreate = std::function<std::unique_ptr<IJsonTypeConverter>(TJsonConverters&, const TRttiType&)>;
    static void Register(std::string className, TCreate create);
    static std::unique_ptr<IJsonTypeConverter> Create(std::string_view className, TJsonConverters& converters,
                                                      const TRttiType& type);
};

// The converter registry of one writer or reader. Lookup order: the cache, the custom
// factories in order, the primitive converters, and the object converter factory for any
// other class. Converters live as long as the registry.
class TJsonConverters {
public:
    TJsonConverters();
    TJsonConverters(const TJsonConverters&) = delete;
    TJsonConverters& operator=(const TJsonConverters&) = delete;
    virtual ~TJsonConverters();

    // EJsonConverterNotFound when nothing converts the type.
    IJsonTypeConverter& Get(const TTypeToken& Token);
    IJsonTypeConverter& Get(const TRttiType& Type) { return Get(TTypeToken::Of(Type)); }
    IJsonTypeConverter* Find(const TTypeToken& Token);
    void AddFactory(std::shared_ptr<IJsonConverterFactory> Factory);
    void SetObjectConverterFactory(std::shared_ptr<IJsonConverterFactory> Factory);
    IJsonConverterFactory* ObjectConverterFactory() const { return FObjectConverterFactory.get(); }

    void ObjectWritten(TObject& Value) {
        if (FOnObjectProcessed) FOnObjectProcessed(Value);
    }
    void ObjectCreated(TObject& Value) {
        if (FOnObjectProcessed) FOnObjectProcessed(Value);
    }
    std::function<void(TObject&)> FOnObjectProcessed;

private:
    std::unique_ptr<IJsonTypeConverter> Create(const TTypeToken& Token);

    std::unordered_map<TTypeToken, std::unique_ptr<IJsonTypeConverter>, TTypeTokenHash> FConverters;
    std::vector<std::shared_ptr<IJsonConverterFactory>> FCustomFactories;
    std::shared_ptr<IJsonConverterFactory> FObjectConverterFactory;
};

// The names an enumeration is written with: the comma-separated list of the type's
// JsonEnumValuesAttribute when it has one, else its member names.
std::vector<std::string> JsonEnumNames(const TRttiType& type);

// A tagged value by what it holds: null, Boolean, integer, number, string, date-time text or
// Base64 bytes.
void WriteTaggedValue(TJsonWriter& Writer, const TValue& Value);

// The converter of a primitive type (numbers, Booleans, texts, dates and times, byte
// arrays, GUIDs, enumerations), or none. Every registry consults these.
std::unique_ptr<IJsonTypeConverter> CreatePrimitiveConverter(const TRttiType& type);

}  // namespace Base
