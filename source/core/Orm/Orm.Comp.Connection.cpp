/*
 * Turns the ORM connection component's settings into an IDBConnection. CreateConnection checks, in
 * order, that an adapter name is set, that the adapter is registered, that the adapted connection
 * still exists, that its class is or descends from the adapter's class, and that the adapter has a
 * factory; the first check that fails throws EOrmConnectionException. It then gives the factory a
 * property-by-property copy of the adapted connection, which the new connection owns.
 * CreateConnectionFactory wraps this in a factory that holds the component.
 */
#include "Orm.Comp.Connection.h"

#include <vector>

#include "Base.Text.h"
#include "Orm.Drivers.Base.h"

namespace Orm {
namespace {

// A null class, one the registry does not know, yields false, so such a connection is refused.
bool ClassIsOrDescendsFrom(const Base::TRttiClass* cls, std::string_view name) {
    for (; cls != nullptr; cls = cls->Parent()) {
        if (Base::SameText(cls->Name, name)) return true;
    }
    return false;
}

// A new instance of the component's class with every published property copied over,
// the ancestors' properties first as they were declared first.
std::shared_ptr<Base::TObject> CloneComponent(Base::TObject& source, const Base::TRttiClass& cls) {
    if (!cls.Create) throw EOrmConnectionException(Base::Format("Cannot create an instance of %s", {cls.Name}));
    std::shared_ptr<Base::TObject> copy = cls.Create();
    std::vector<const Base::TRttiClass*> lineage;
    // Inserting at the front orders the chain root ancestor first: for C deriving from B, which
    // derives from A, the lineage is A, B, C.
    for (const Base::TRttiClass* c = &cls; c != nullptr; c = c->Parent()) lineage.insert(lineage.begin(), c);
    for (const Base::TRttiClass* c : lineage) {
        for (const Base::TRttiField& property : c->Properties) property.SetValue(*copy, property.GetValue(source));
    }
    return copy;
}

}  // namespace

std::shared_ptr<IDBConnection> TOrmConnection::CreateConnection() const {
    if (FAdapterName.empty()) throw EOrmConnectionException("AdapterName not specified");
    const auto adapter = TOrmAdapterRegister::Instance().FindAdapter(FAdapterName);
    if (!adapter) throw EOrmConnectionException(Base::Format("Adapter \"%s\" not found", {FAdapterName}));
    const std::shared_ptr<Base::TObject> adapted = AdaptedConnection();
    if (!adapted) throw EOrmConnectionException("AdaptedConnection not specified");
    const Base::TRttiClass* cls = Base::TRttiRegistry::Instance().ClassOf(*adapted);
    if (!ClassIsOrDescendsFrom(cls, adapter->AdaptedClassName)) {
        // The class is null when the registry does not know the object, so the name falls back to
        // the C++ type name.
        const std::string className = cls ? cls->Name : Base::TypeName(typeid(*adapted));
        throw EOrmConnectionException(
            Base::Format("Adapted connection %s is not supported for adapter %s", {className, adapter->Name}));
    }
    if (!adapter->Factory) {
        throw EOrmConnectionException(Base::Format("Adapter \"%s\" cannot create IDBConnection", {adapter->Name}));
    }
    // The class is known to be non-null here, since the descent check above succeeded; passing
    // true makes the new connection free the copy.
    return adapter->Factory(CloneComponent(*adapted, *cls), true, FSQLDialect);
}

std::shared_ptr<IDBConnectionFactory> TOrmConnection::CreateConnectionFactory() {
    // shared_from_this requires that the component is already held by a std::shared_ptr; otherwise
    // it throws std::bad_weak_ptr.
    return std::make_shared<TDBConnectionFactory>([self = shared_from_this()] { return self->CreateConnection(); });
}

}  // namespace Orm
