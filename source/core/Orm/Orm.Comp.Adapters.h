#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Base.Rtti.h"
#include "Orm.Drivers.Interfaces.h"
#include "Orm.Exceptions.h"

namespace Orm {

// A configuration error of an ORM connection component: no adapter, no adapted connection,
// or one the adapter cannot work with.
QM_DECLARE_EXCEPTION(EOrmConnectionException, EOrmBaseException);

// Makes the ORM connection over a data-access library's connection object; the new
// connection frees that object with itself when `ownsConnection` is set.
using TAdapterConnectionFactory = std::function<std::shared_ptr<IDBConnection>(
    std::shared_ptr<Base::TObject> connection, bool ownsConnection, const std::string& sqlDialect)>;

struct TOrmAdapterInfo {
    std::string Name;
    // The class the adapted connection must be, or descend from (compared without case).
    std::string AdaptedClassName;
    std::vector<std::string> Dialects;
    // Empty until the adapter's own unit registers it.
    TAdapterConnectionFactory Factory;
};

// The adapters an ORM connection component can be set to, by name. The list of names is
// fixed; each adapter's unit registers its connection factory when the program starts.
class TOrmAdapterRegister {
public:
    static TOrmAdapterRegister& Instance();

    // The adapter of that name, compared without case; none when the name is unknown.
    std::optional<TOrmAdapterInfo> FindAdapter(std::string_view name) const;
    // EOrmConnectionException when no adapter has that name.
    void RegisterConnectionFactory(std::string_view adapterName, TAdapterConnectionFactory factory);

private:
    TOrmAdapterRegister();

    mutable std::shared_mutex FLock;
    std::vector<TOrmAdapterInfo> FAdapters;
};

}  // namespace Orm
