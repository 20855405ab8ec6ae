#include "FbConnection.h"

namespace Platform {

namespace {

// Read committed with record versions: a statement sees what others committed before it
// ran, and readers never wait for writers.
constexpr unsigned char TransactionParams[] = {isc_tpb_version3, isc_tpb_write,
                                               isc_tpb_read_committed, isc_tpb_rec_version,
                                               isc_tpb_wait};

constexpr size_t MaxCachedStatements = 256;
// Text parameters accept any length Firebird can store; the column's own length check
// then reports an over-long value with Firebird's message.
constexpr unsigned MaxTextParamBytes = 32765;

TFbRef<Firebird::IMessageMetadata> WidenTextInputs(TFbStatus& status,
                                                   TFbRef<Firebird::IMessageMetadata> meta) {
    TFbRef<Firebird::IMetadataBuilder> builder(meta->getBuilder(&status));
    bool widened = false;
    for (unsigned i = 0, n = meta->getCount(&status); i < n; ++i) {
        const unsigned type = meta->getType(&status, i) & ~1u;
        if (type == SQL_TEXT || type == SQL_VARYING) {
            builder->setType(&status, i, SQL_VARYING | 1);
            builder->setLength(&status, i, MaxTextParamBytes);
            widened = true;
        }
    }
    if (!widened) return meta;
    return TFbRef<Firebird::IMessageMetadata>(builder->getMetadata(&status));
}

}  // namespace

TFbConnection::~TFbConnection() { Disconnect(); }

std::string TFbConnection::Param(std::string_view name) const {
    for (const auto& [key, value] : FParams) {
        if (SameFbName(key, name)) return value;
    }
    return {};
}

void TFbConnection::SetParam(std::string_view name, std::string value) {
    for (auto& [key, old] : FParams) {
        if (SameFbName(key, name)) {
            old = std::move(value);
            return;
        }
    }
    FParams.emplace_back(name, std::move(value));
}

std::string TFbConnection::ConnectionString() const {
    const std::string server = Param("Server");
    return server.empty() ? Param("Database") : server + ":" + Param("Database");
}

TFbStatus& TFbConnection::Status(std::string_view sql) {
    FStatus.SetSql(sql);
    return FStatus;
}

void TFbConnection::Connect() {
    if (FAttachment) return;
    TFbStatus& status = Status();
    Firebird::IUtil* util = FbMaster()->getUtilInterface();
    TFbRef<Firebird::IXpbBuilder> dpb(util->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0));
    const std::string user = Param("User_Name");
    const std::string password = Param("Password");
    if (!user.empty()) dpb->insertString(&status, isc_dpb_user_name, user.c_str());
    if (!password.empty()) dpb->insertString(&status, isc_dpb_password, password.c_str());
    dpb->insertString(&status, isc_dpb_lc_ctype, "UTF8");
    // Only the provider the parameters ask for: a file that cannot be opened in-process
    // must fail as such, not turn into an attempt to reach a server on localhost.
    dpb->insertString(&status, isc_dpb_config,
                      Param("Server").empty() ? "Providers = Engine12" : "Providers = Remote");
    TFbRef<Firebird::IProvider> provider(FbMaster()->getDispatcher());
    FAttachment.reset(provider->attachDatabase(&status, ConnectionString().c_str(),
                                               dpb->getBufferLength(&status), dpb->getBuffer(&status)));
}

void TFbConnection::Disconnect() {
    FStatements.clear();
    FTransaction.reset();
    FAttachment.reset();
}

void TFbConnection::StartTransaction() {
    if (FTransaction) throw EFbUsageError("A transaction is already active on this connection");
    FTransaction = StartOwnTransaction();
}

void TFbConnection::Commit() {
    if (FTransaction) CommitOwnTransaction(FTransaction);
}

void TFbConnection::Rollback() {
    if (!FTransaction) return;
    FTransaction->rollback(&Status());
    FTransaction.release();  // a successful rollback released the handle
}

TFbTransactionRef TFbConnection::StartOwnTransaction() {
    Connect();
    return TFbTransactionRef(
        FAttachment->startTransaction(&Status(), sizeof TransactionParams, TransactionParams));
}

void TFbConnection::CommitOwnTransaction(TFbTransactionRef& transaction) {
    transaction->commit(&Status());
    transaction.release();  // a successful commit released the handle
}

std::shared_ptr<TFbPrepared> TFbConnection::Prepare(const std::string& sql, const TFbSqlText& text,
                                                    Firebird::ITransaction* transaction) {
    const auto cached = FStatements.find(sql);
    // Only the cache holds it: no open query is using it.
    if (cached != FStatements.end() && cached->second.use_count() == 1) return cached->second;

    TFbStatus& status = Status(sql);
    auto prepared = std::make_shared<TFbPrepared>();
    prepared->Statement.reset(FAttachment->prepare(&status, transaction, 0, text.Positional.c_str(),
                                                   SQL_DIALECT_V6,
                                                   Firebird::IStatement::PREPARE_PREFETCH_METADATA));
    prepared->HasCursor = prepared->Statement->getFlags(&status) & Firebird::IStatement::FLAG_HAS_CURSOR;
    prepared->InputMeta = WidenTextInputs(
        status, TFbRef<Firebird::IMessageMetadata>(prepared->Statement->getInputMetadata(&status)));
    prepared->OutputMeta.reset(prepared->Statement->getOutputMetadata(&status));
    prepared->Inputs = DescribeFields(status, prepared->InputMeta.get());
    for (size_t i = 0; i < prepared->Inputs.size() && i < text.MarkerNames.size(); ++i) {
        const std::string& name = text.MarkerNames[i];
        prepared->Inputs[i].Name = name.empty() ? "#" + std::to_string(i + 1) : name;
    }
    prepared->Outputs = DescribeFields(status, prepared->OutputMeta.get());
    prepared->InputLength = prepared->InputMeta->getMessageLength(&status);
    prepared->OutputLength = prepared->OutputMeta->getMessageLength(&status);
    if (cached == FStatements.end() && FStatements.size() < MaxCachedStatements) {
        FStatements.emplace(sql, prepared);
    }
    return prepared;
}

}  // namespace Platform
