/*
 * Keeps one built REST model per lower-cased name behind a mutex: Get builds and caches a model on
 * first use, and Replace swaps or removes an entry.
 */
#include "Rest.Model.Manager.h"

#include "Base.Text.h"
#include "Rest.Model.Builder.h"

namespace Rest {

TRestModelManager& TRestModelManager::Instance() {
    static TRestModelManager manager;
    return manager;
}

TRestOrmModel& TRestModelManager::Get(std::string_view modelName) {
    std::lock_guard lock(FLock);
    const std::string key = Base::LowerCase(modelName);
    const auto found = FModels.find(key);
    if (found != FModels.end()) return *found->second;
    // The explorer gets the name as passed, while the map uses the lower-cased key. Building runs
    // under the lock, so a second caller waits instead of building again.
    auto model = std::make_unique<TRestOrmModel>(Orm::TMappingExplorerManager::Instance().Get(modelName));
    TRestModelBuilder::BuildModel(*model);
    return *FModels.emplace(key, std::move(model)).first->second;
}

void TRestModelManager::Replace(std::string_view modelName, std::unique_ptr<TRestOrmModel> model) {
    std::lock_guard lock(FLock);
    const std::string key = Base::LowerCase(modelName);
    if (model == nullptr) {
        FModels.erase(key);
    } else {
        FModels[key] = std::move(model);
    }
}

}  // namespace Rest
