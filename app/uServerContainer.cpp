/*
 * Builds the gateway's component graph: the REST server on the HTTP dispatcher, the REST
 * connection pool over an ORM connection that adapts a Firebird connection, the compression and
 * error-logging middleware, and the Swagger UI file server. The constructor links these with
 * built-in database parameters and then registers the request log's text output.
 * ApplyRunTimeSettings puts the settings' URL, credentials and database parameters over the
 * built-in ones. StatusLine reports the listener's address, and the destructor removes the log
 * output that the constructor registered.
 */
#include "uServerContainer.h"

#include <chrono>
#include <filesystem>

#include "Base.OstrelLogging.h"
#include "Base.Text.h"
#include "Orm.Drivers.FbClient.h"
#include "OstrelLoggingCore.h"

namespace App {
namespace {

const char* const kDatabaseFile = "db_.fdb";
const char* const kStartedText = "Server started at ";
const char* const kStoppedText = "Server stopped";

// A base URL registered for every host is shown as the address an operator can open.
std::string DisplayUrl(std::string url) {
    const std::string wildcard = "http://+";
    if (const auto at = Base::LowerCase(url).find(wildcard); at != std::string::npos) {
        url.replace(at, wildcard.size(), "http://localhost");
    }
    return url;
}

}  // namespace

TServerContainer::TServerContainer(TSettings settings, std::unique_ptr<Web::TWebHttpSysDispatcher> dispatcher)
    : FSettings(std::move(settings)),
      FWebHttpSysDispatcher(std::move(dispatcher)),
      FRestApi(std::make_unique<Rest::TRestServer>()),
      FRestSwaggerUIFiles(std::make_unique<Rest::TRestSwaggerUIFiles>()),
      FRestPoolApi(std::make_shared<Rest::TRestConnectionPool>()),
      FOrmApi(std::make_shared<Orm::TOrmConnection>()),
      FFbApi(std::make_shared<Platform::TFbConnection>(Platform::TFbConnection::TParams{
          {"User_Name", "sysdba"},
          {"Password", "pinewharf"},
          {"Server", ""},
          {"DriverID", "FB"},
          {"Database", kDatabaseFile},
      })) {
    FRestApi->SetDispatcher(FWebHttpSysDispatcher.get());
    // The dispatcher gets the shared counters only when an admin listener is configured; otherwise
    // nothing counts.
    if (!FSettings.AdminUrl.empty()) FWebHttpSysDispatcher->SetMetrics(FMetrics);
    FRestApi->SetPool(FRestPoolApi);
    FRestPoolApi->SetConnection(FOrmApi);
    FOrmApi->SetAdapterName("FbClient");
    FOrmApi->SetSQLDialect("Firebird");
    FOrmApi->SetAdaptedConnection(FFbApi);
    // Add returns the list's own element, and the cast recovers its concrete type. The list owns
    // it, and this pointer only borrows it. Compression is added before logging.
    FRestApiCompress = &static_cast<Web::TWebCompressMiddleware&>(
        FRestApi->MiddlewareList().Add(std::make_unique<Web::TWebCompressMiddleware>()));
    FRestApiLoggingError = &static_cast<Web::TWebLoggingMiddleware&>(
        FRestApi->MiddlewareList().Add(std::make_unique<Web::TWebLoggingMiddleware>()));
    FRestApiLoggingError->SetLogLevel(Base::TLogLevel::Error);
    // No entity-set permission is granted: every request on an entity set is refused.
    FRestApi->SwaggerOptions().Enabled = true;
    FRestApi->SwaggerUIOptions().Enabled = true;
    // The page's files come from the gateway itself, under the REST base URL.
    FRestSwaggerUIFiles->SetDispatcher(FWebHttpSysDispatcher.get());
    FRestSwaggerUIFiles->SetRestServer(FRestApi.get());
    FRestSwaggerUIFiles->SetFolder(SwaggerUIFolder(FSettings));
    // Runs last, after every component exists.
    DataModuleCreate();
}

// FLogFile is always set, because every constructor calls DataModuleCreate.
TServerContainer::~TServerContainer() { Ostrel::TOstrelCustomLogger::Instance().RemoveOutputHandler(*FLogFile); }

void TServerContainer::DataModuleCreate() {
    Base::InstallOstrelLogging();
    FLogFile =
        &Ostrel::TOstrelCustomLogger::Instance().RegisterOutputHandlerClass<Ostrel::TOstrelLoggerTextOutputHandler>(
            {FSettings.LogFile});
}

void TServerContainer::ApplyRunTimeSettings() {
    FRestApi->SetBaseUrl(FSettings.BaseUrl);
    FRestApi->SetUserName(FSettings.AuthUser);
    FRestApi->SetPassword(FSettings.AuthPassword);
    // An empty database setting resolves against the current directory when this runs, not when
    // the container was made.
    FFbApi->SetParam("Database", FSettings.DbDatabase.empty()
                                     ? (std::filesystem::current_path() / kDatabaseFile).string()
                                     : FSettings.DbDatabase);
    FFbApi->SetParam("Server", FSettings.DbServer);
    FFbApi->SetParam("User_Name", FSettings.DbUser);
    FFbApi->SetParam("Password", FSettings.DbPassword);
    FFbApi->SetParam("LockTimeout", std::to_string(FSettings.DbLockTimeout));
    FRestApi->Settings().IdempotencyLifetime = std::chrono::hours(FSettings.IdempotencyHours);
    // Parse can throw on a bad list. ReadSettings has already parsed the same text once.
    FRestApi->Settings().TrustedProxies = Web::TTrustedProxies::Parse(FSettings.TrustedProxies);
}

std::string TServerContainer::StatusLine(bool active) const {
    // A running listener shows "Server started at " followed by the display form of the base URL.
    return active ? kStartedText + DisplayUrl(FRestApi->BaseUrl()) : kStoppedText;
}

}  // namespace App
