#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "Rest.Model.h"

namespace Rest {

// The models of the process by lower-cased name. A model is built over the mapping
// explorer of the same name the first time it is asked for, and lives until shutdown.
class TRestModelManager {
public:
    static TRestModelManager& Instance();

    // Builds the model on first request; a model that fails to build is not kept, so the
    // error comes again on the next request instead of a half-built model.
    TRestOrmModel& Get(std::string_view modelName);
    // Registers a model under the name, or removes the name when no model is given.
    void Replace(std::string_view modelName, std::unique_ptr<TRestOrmModel> model);
    void ReplaceDefault(std::unique_ptr<TRestOrmModel> model) { Replace("Default", std::move(model)); }

private:
    std::mutex FLock;
    std::map<std::string, std::unique_ptr<TRestOrmModel>> FModels;
};

}  // namespace Rest
