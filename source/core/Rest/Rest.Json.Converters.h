#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Base.Json.BaseObjectConverter.h"
#include "Base.Json.Converters.h"
#include "Rest.Model.h"

namespace Rest {

// Decides which navigation properties of an entity are written in full ($expand).
class IRestJsonExpander {
public:
    virtual ~IRestJsonExpander() = default;
    virtual bool Expand(const Base::TObject& Entity, const TRestNavigationProperty& Prop) = 0;
};

// Makes the converters of the entity classes of a model, and holds what they share while a
// body is written: instance ids, depth, the expansion level and the reference settings.
class TRestJsonConverterFactory final : public Base::TJsonBaseObjectConverterFactory {
public:
    explicit TRestJsonConverterFactory(TRestOrmModel& model);

    std::unique_ptr<Base::IJsonTypeConverter> GetConverter(Base::TJsonConverters& Converters,
                                                           const Base::TTypeToken& Token) override;
    TRestOrmModel& Model() const { return FModel; }

    IRestJsonExpander* FExpander = nullptr;
    int FExpandLevel = 0;
    // Large objects as "@rest.proxy" URLs rather than inline.
    bool FSerializeBlobReferences = false;
    // Written in front of canonical URLs ("@rest.ref", "@rest.proxy"); empty keeps them relative.
    std::string FBaseUrl;

private:
    TRestOrmModel& FModel;
};

// The converter registry of the REST payloads: the base registry, then Nullable members,
// criteria result rows, whatever the registered listeners add, and the model's entity
// classes; any other class goes to the generic object converter.
class TRestJsonConverters final : public Base::TJsonConverters {
public:
    explicit TRestJsonConverters(TRestOrmModel& model);

    TRestJsonConverterFactory& EntityFactory() const { return *FEntityFactory; }

    // Listeners that add factories to every new registry; registered at start-up.
    using TCreationListener = std::function<void(TRestJsonConverters&)>;
    static void AddCreationListener(TCreationListener listener);

private:
    std::shared_ptr<TRestJsonConverterFactory> FEntityFactory;
};

}  // namespace Rest
