#include "uServerContainer.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "Base.OstrelLogging.h"
#include "Base.Text.h"
#include "Orm.Drivers.FbClient.h"
#include "OstrelLoggingCore.h"

namespace App {
namespace {

const char* const kBaseUrl = "http://localhost:2001/replicate/";
const char* const kDatabaseFile = "db_.fdb";
const char* const kLogFile = "Rest.log";
const char* const kStartedText = "Server started at ";
const char* const kStoppedText = "Server stopped";

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A base URL registered for every host is shown as the address an operator can open.
std::string DisplayUrl(std::string url) {
    const std::string wildcard = "http://+";
    if (const auto at = Base::LowerCase(url).find(wildcard); at != std::string::npos) {
        url.replace(at, wildcard.size(), "http://localhost");
    }
    return url;
}

}  // namespace

TServerContainer::TServerContainer() : TServerContainer(std::make_unique<Web::TWebHttpSysDispatcher>()) {}

TServerContainer::TServerContainer(std::unique_ptr<Web::TWebHttpSysDispatcher> dispatcher)
    : FWebHttpSysDispatcher(std::move(dispatcher)),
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
    FRestApi->SetPool(FRestPoolApi);
    FRestPoolApi->SetConnection(FOrmApi);
    FOrmApi->SetAdapterName("FbClient");
    FOrmApi->SetSQLDialect("Firebird");
    FOrmApi->SetAdaptedConnection(FFbApi);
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
    FRestSwaggerUIFiles->SetFolder(QM_SWAGGER_UI_DIST_DIR);
    DataModuleCreate();
}

TServerContainer::~TServerContainer() { Ostrel::TOstrelCustomLogger::Instance().RemoveOutputHandler(*FLogFile); }

void TServerContainer::DataModuleCreate() {
    Base::InstallOstrelLogging();
    FLogFile =
        &Ostrel::TOstrelCustomLogger::Instance().RegisterOutputHandlerClass<Ostrel::TOstrelLoggerTextOutputHandler>(
            {kLogFile});
}

void TServerContainer::ApplyRunTimeSettings() {
    FRestApi->SetBaseUrl(kBaseUrl);
    const std::string database = Environment("QUELLMARK_DB_DATABASE");
    FFbApi->SetParam("Database",
                     database.empty() ? (std::filesystem::current_path() / kDatabaseFile).string() : database);
    FFbApi->SetParam("Server", Environment("QUELLMARK_DB_SERVER"));
    // A deployment changes the credentials without rebuilding; unset or empty keeps them.
    for (const auto& [variable, param] :
         {std::pair{"QUELLMARK_DB_USER", "User_Name"}, {"QUELLMARK_DB_PASSWORD", "Password"}}) {
        if (const std::string value = Environment(variable); !value.empty()) FFbApi->SetParam(param, value);
    }
    if (const std::string hours = Environment("QUELLMARK_IDEMPOTENCY_HOURS"); !hours.empty()) {
        int value = 0;
        const auto [end, error] = std::from_chars(hours.data(), hours.data() + hours.size(), value);
        if (error == std::errc() && end == hours.data() + hours.size() && value > 0) {
            FRestApi->Settings().IdempotencyLifetime = std::chrono::hours(value);
        } else {
            std::fprintf(stderr, "QUELLMARK_IDEMPOTENCY_HOURS=%s is not a whole number of hours above 0; keeping 24.\n",
                         hours.c_str());
        }
    }
    ApplyLockTimeout();
}

void TServerContainer::ApplyLockTimeout() {
    const std::string value = Environment("QUELLMARK_DB_LOCK_TIMEOUT");
    FFbApi->SetParam("LockTimeout", value);
    if (!value.empty() && std::to_string(FFbApi->LockTimeout()) != value) {
        std::fprintf(stderr, "QUELLMARK_DB_LOCK_TIMEOUT=%s is not a whole number of seconds from 1 to %d; using %d\n",
                     value.c_str(), Platform::TFbConnection::MaxLockTimeout, FFbApi->LockTimeout());
        FFbApi->SetParam("LockTimeout", std::to_string(FFbApi->LockTimeout()));
    }
}

std::string TServerContainer::StatusLine(bool active) const {
    return active ? kStartedText + DisplayUrl(FRestApi->BaseUrl()) : kStoppedText;
}

}  // namespace App
