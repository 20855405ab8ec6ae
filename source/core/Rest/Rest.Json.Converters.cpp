/*
 * Assembles the JSON converter registry for REST payloads, along with the factory that recognises
 * the model's mapped entity classes. Process-wide creation listeners are kept in function-local
 * statics behind a mutex. They let other code add factories to every registry built after they
 * were registered.
 */
#include "Rest.Json.Converters.h"

#include <mutex>
#include <vector>

#include "Orm.Json.NullableConverter.h"
#include "Rest.Json.Converter.h"
#include "Rest.Json.CriteriaResultConverter.h"

namespace Rest {

namespace {

std::mutex& ListenersLock() {
    static std::mutex lock;
    return lock;
}

std::vector<TRestJsonConverters::TCreationListener>& Listeners() {
    static std::vector<TRestJsonConverters::TCreationListener> listeners;
    return listeners;
}

}  // namespace

TRestJsonConverterFactory::TRestJsonConverterFactory(TRestOrmModel& model)
    : TJsonBaseObjectConverterFactory("@rest.type", "$ref", "$id"), FModel(model) {}

std::unique_ptr<Base::IJsonTypeConverter> TRestJsonConverterFactory::GetConverter(Base::TJsonConverters& Converters,
                                                                                  const Base::TTypeToken& Token) {
    // Declines, by returning null, tokens that are not classes or whose class the model does not
    // map.
    if (Token.FClass == nullptr || !FModel.Explorer().IsMapped(*Token.FClass)) return nullptr;
    return std::make_unique<TRestJsonObjectConverter>(Converters, *this, *Token.FClass);
}

TRestJsonConverters::TRestJsonConverters(TRestOrmModel& model)
    : FEntityFactory(std::make_shared<TRestJsonConverterFactory>(model)) {
    AddFactory(std::make_shared<Orm::TNullableConverterFactory>());
    AddFactory(std::make_shared<TCriteriaResultConverterFactory>());
    std::vector<TCreationListener> listeners;
    {
        std::lock_guard lock(ListenersLock());
        // The list is copied under the lock, and the listeners run after it is released. A
        // listener may therefore call AddCreationListener itself without locking the non-recursive
        // mutex twice; a listener added during the loop applies only to later registries.
        listeners = Listeners();
    }
    for (const auto& listener : listeners) listener(*this);
    // The entity factory is added after the listeners' factories and before the generic object
    // converter factory is set.
    AddFactory(FEntityFactory);
    SetObjectConverterFactory(std::make_shared<Base::TJsonObjectConverterFactory>());
}

void TRestJsonConverters::AddCreationListener(TCreationListener listener) {
    std::lock_guard lock(ListenersLock());
    Listeners().push_back(std::move(listener));
}

}  // namespace Rest
