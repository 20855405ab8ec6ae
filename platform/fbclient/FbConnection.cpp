#include "FbConnection.h"

#include "Base.Text.h"

namespace Platform {

namespace {

// Read committed with record versions: a statement sees what others committed before it
// ran, and readers never wait for writers.
constexpr unsigned char TransactionParams[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                               isc_tpb_rec_version, isc_tpb_wait};

constexpr size_t MaxCachedStatements = 256;

// CHAR parameters are sent as VARCHAR of the same size, so that a shorter text needs no
// padding and Firebird's own assignment rules apply.
TFbRef<Firebird::IMessageMetadata> VaryingTextInputs(TFbStatus& status, TFbRef<Firebird::IMessageMetadata> meta) {
    TFbRef<Firebird::IMetadataBuilder> builder(meta->getBuilder(&status));
    bool changed = false;
    for (unsigned i = 0, n = meta->getCount(&status); i < n; ++i) {
        if ((meta->getType(&status, i) & ~1u) == SQL_TEXT) {
            builder->setType(&status, i, SQL_VARYING | 1);
            changed = true;
        }
    }
    if (!changed) return meta;
    return TFbRef<Firebird::IMessageMetadata>(builder->getMetadata(&status));
}

}  // namespace

TFbConnection::~TFbConnection() { Disconnect(); }

std::string TFbConnection::Param(std::string_view name) const {
    for (const auto& [key, value] : FParams) {
        if (Base::SameText(key, name)) return value;
    }
    return {};
}

void TFbConnection::SetParam(std::string_view name, std::string value) {
    for (auto& [key, old] : FParams) {
        if (Base::SameText(key, name)) {
            old = std::move(value);
            return;
        }
    }
    FParams.emplace_back(name, std::move(value));
}

std::string TFbConnection::ConnectionString() const {
    std::string target = Param("Server");
    if (!target.empty()) target += ':';
    return target.append(Param("Database"));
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
    dpb->insertString(&status, isc_dpb_config, Param("Server").empty() ? "Providers = Engine12" : "Providers = Remote");
    TFbRef<Firebird::IProvider> provider(FbMaster()->getDispatcher());
    FAttachment.reset(provider->attachDatabase(&status, ConnectionString().c_str(), dpb->getBufferLength(&status),
                                               dpb->getBuffer(&status)));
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
    // Taken out first: when the rollback fails (the connection is broken), the connection
    // still has no transaction afterwards, and the owner releases the handle.
    TFbTransactionRef ending = std::move(FTransaction);
    ending->rollback(&Status());
    ending.release();  // a successful rollback released the handle
}

TFbTransactionRef TFbConnection::StartOwnTransaction() {
    Connect();
    return TFbTransactionRef(FAttachment->startTransaction(&Status(), sizeof TransactionParams, TransactionParams));
}

void TFbConnection::CommitOwnTransaction(TFbTransactionRef& transaction) {
    // Taken out first: a commit that fails is rolled back by the owner, so no transaction
    // stays open that later work would silently join and never commit.
    TFbTransactionRef ending = std::move(transaction);
    ending->commit(&Status());
    ending.release();  // a successful commit released the handle
}

std::shared_ptr<TFbPrepared> TFbConnection::Statement(const std::string& sql, bool own) {
    const auto cached = own ? FStatements.end() : FStatements.find(sql);
    if (cached != FStatements.end() && !cached->second->Busy) return cached->second;
    auto statement = std::make_shared<TFbPrepared>();
    statement->Text = ParseNamedParams(sql);
    if (!own && cached == FStatements.end() && FStatements.size() < MaxCachedStatements) {
        FStatements.emplace(sql, statement);
    }
    return statement;
}

void TFbConnection::Prepare(TFbPrepared& p, const std::string& sql, Firebird::ITransaction* transaction) {
    if (p.Statement) return;
    TFbStatus& status = Status(sql);
    TFbRef<Firebird::IStatement> statement(FAttachment->prepare(&status, transaction, 0, p.Text.Positional.c_str(),
                                                                SQL_DIALECT_V6,
                                                                Firebird::IStatement::PREPARE_PREFETCH_METADATA));
    auto inputMeta =
        VaryingTextInputs(status, TFbRef<Firebird::IMessageMetadata>(statement->getInputMetadata(&status)));
    TFbRef<Firebird::IMessageMetadata> outputMeta(statement->getOutputMetadata(&status));
    std::vector<TFbField> inputs = DescribeFields(status, inputMeta.get());
    if (inputs.size() != p.Text.MarkerNames.size()) {
        throw EFbUsageError(
            Base::Format("The statement has %d parameter markers but Firebird sees %d: %s",
                         {std::to_string(p.Text.MarkerNames.size()), std::to_string(inputs.size()), sql}));
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string& name = p.Text.MarkerNames[i];
        inputs[i].Name = name.empty() ? Base::Format("#%d", {std::to_string(i + 1)}) : name;
    }
    p.HasCursor = statement->getFlags(&status) & Firebird::IStatement::FLAG_HAS_CURSOR;
    p.Outputs = DescribeFields(status, outputMeta.get());
    p.Input.assign((inputMeta->getMessageLength(&status) + 7) / 8, 0);
    p.Output.assign((outputMeta->getMessageLength(&status) + 7) / 8, 0);
    p.Inputs = std::move(inputs);
    p.InputMeta = std::move(inputMeta);
    p.OutputMeta = std::move(outputMeta);
    p.Statement = std::move(statement);
}

}  // namespace Platform
