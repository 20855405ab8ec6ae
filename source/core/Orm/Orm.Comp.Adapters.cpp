/*
 * Keeps one process-wide list of ORM adapters, filled once with a fixed entry, and lets callers
 * look an adapter up by name without regard to case or attach a connection factory to it. A shared
 * mutex guards the list: lookups take a shared lock and return a copy of the entry, and
 * registration takes an exclusive lock.
 */
#include "Orm.Comp.Adapters.h"

#include <algorithm>
#include <mutex>

#include "Base.Text.h"

namespace Orm {
namespace {

std::vector<TOrmAdapterInfo>::const_iterator FindNamed(const std::vector<TOrmAdapterInfo>& adapters,
                                                       std::string_view name) {
    return std::ranges::find_if(adapters, [&](const TOrmAdapterInfo& a) { return Base::SameText(a.Name, name); });
}

}  // namespace

TOrmAdapterRegister::TOrmAdapterRegister()
    : FAdapters{{"FbClient",
                 "TFbConnection",
                 {"DB2", "Firebird", "Interbase", "MSSQL", "MySQL", "Oracle", "PostgreSQL", "Sqlite", "SqlAnywhere"},
                 {}}} {}

TOrmAdapterRegister& TOrmAdapterRegister::Instance() {
    static TOrmAdapterRegister instance;
    return instance;
}

std::optional<TOrmAdapterInfo> TOrmAdapterRegister::FindAdapter(std::string_view name) const {
    std::shared_lock lock(FLock);
    const auto found = FindNamed(FAdapters, name);
    if (found == FAdapters.end()) return std::nullopt;
    // A copy, factory included, so a factory registered after this call is not seen by the
    // caller's copy.
    return *found;
}

void TOrmAdapterRegister::RegisterConnectionFactory(std::string_view adapterName, TAdapterConnectionFactory factory) {
    std::unique_lock lock(FLock);
    const auto found = FindNamed(FAdapters, adapterName);
    if (found == FAdapters.end())
        throw EOrmConnectionException(Base::Format("Adapter \"%s\" not found", {adapterName}));
    // FindNamed takes the vector as const and so yields a const_iterator; the offset turns it back
    // into an index that allows writing.
    FAdapters[found - FAdapters.begin()].Factory = std::move(factory);
}

}  // namespace Orm
