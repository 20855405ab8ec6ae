#pragma once

#include <memory>
#include <string>

#include "FbConnection.h"
#include "Orm.Comp.Connection.h"
#include "OstrelLoggingTextOutputHandler.h"
#include "Rest.Comp.ConnectionPool.h"
#include "Rest.Comp.Server.h"
#include "Rest.Comp.SwaggerUIFiles.h"
#include "Web.Comp.CompressMiddleware.h"
#include "Web.Comp.HttpSysDispatcher.h"
#include "Web.Comp.LoggingMiddleware.h"
#include "Web.Metrics.h"
#include "uSettings.h"

namespace App {

// Holds every server component of the process, created in declaration order when the
// container is created and freed in reverse order with it.
class TServerContainer {
public:
    // Creates the components, then installs the request log (DataModuleCreate), with the
    // settings of the process's environment or the ones given, around `dispatcher`, one that
    // may listen differently.
    TServerContainer() : TServerContainer(ReadSettings()) {}
    explicit TServerContainer(TSettings settings, std::unique_ptr<Web::TWebHttpSysDispatcher> dispatcher =
                                                      std::make_unique<Web::TWebHttpSysDispatcher>());
    // Takes the log file off the text logger, which outlives the container.
    ~TServerContainer();
    TServerContainer(const TServerContainer&) = delete;
    TServerContainer& operator=(const TServerContainer&) = delete;

    Web::TWebHttpSysDispatcher& WebHttpSysDispatcher() const { return *FWebHttpSysDispatcher; }
    Rest::TRestServer& RestApi() const { return *FRestApi; }
    Rest::TRestConnectionPool& RestPoolApi() const { return *FRestPoolApi; }
    Orm::TOrmConnection& OrmApi() const { return *FOrmApi; }
    Web::TWebCompressMiddleware& RestApiCompress() const { return *FRestApiCompress; }
    Web::TWebLoggingMiddleware& RestApiLoggingError() const { return *FRestApiLoggingError; }
    Rest::TRestSwaggerUIFiles& RestSwaggerUIFiles() const { return *FRestSwaggerUIFiles; }
    Platform::TFbConnection& FbApi() const { return *FFbApi; }
    // The REST listener's counters; they count only while the admin listener is configured,
    // since nothing else shows them.
    Web::TServerMetrics& Metrics() const { return *FMetrics; }
    uint64_t LostLogLines() const { return FLogFile->LostLines(); }

    // The settings fixed at start: the REST base URL with its credentials, and the
    // database, a file "db_.fdb" in the current directory unless the settings name a
    // server or another database, with its user and password and the lock time-out of its
    // transactions; how long idempotent answers are kept.
    void ApplyRunTimeSettings();
    const TSettings& Settings() const { return FSettings; }

    // The status line for a running or stopped listener.
    std::string StatusLine(bool active) const;

private:
    // The request log: the front end writes through the text logger, which appends to
    // the log file, "Rest.log" in the current directory unless the settings name another.
    void DataModuleCreate();

    TSettings FSettings;
    std::shared_ptr<Web::TServerMetrics> FMetrics = std::make_shared<Web::TServerMetrics>();
    std::unique_ptr<Web::TWebHttpSysDispatcher> FWebHttpSysDispatcher;
    std::unique_ptr<Rest::TRestServer> FRestApi;
    std::unique_ptr<Rest::TRestSwaggerUIFiles> FRestSwaggerUIFiles;
    // Components that others link to are shared: a link clears when its target is freed.
    std::shared_ptr<Rest::TRestConnectionPool> FRestPoolApi;
    std::shared_ptr<Orm::TOrmConnection> FOrmApi;
    std::shared_ptr<Platform::TFbConnection> FFbApi;
    // Children of RestApi, owned by its middleware list: compression first, then logging.
    Web::TWebCompressMiddleware* FRestApiCompress = nullptr;
    Web::TWebLoggingMiddleware* FRestApiLoggingError = nullptr;
    Ostrel::TOstrelLoggerTextOutputHandler* FLogFile = nullptr;
};

}  // namespace App
