#include "FbConnection.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "Base.Rtti.Builder.h"
#include "Base.Text.h"
#include "WorkerPool.h"

namespace Platform {
namespace {

// The parameter list as text, one "Name=Value" per line as such lists are usually shown;
// a backslash or line break inside a value is escaped, so that any value copies exactly.
std::string ParamsToText(const TFbConnection::TParams& params) {
    std::string text;
    for (const auto& [name, value] : params) {
        text += name + '=';
        for (const char c : value) {
            if (c == '\\' || c == '\n') text += '\\';
            text += c == '\n' ? 'n' : c;
        }
        text += '\n';
    }
    return text;
}

TFbConnection::TParams ParamsFromText(std::string_view text) {
    TFbConnection::TParams params;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const size_t equals = std::min(line.find('='), line.size());
        std::string value;
        for (size_t i = equals + 1; i < line.size(); ++i) {
            const bool escaped = line[i] == '\\' && i + 1 < line.size();
            value += escaped ? (line[++i] == 'n' ? '\n' : line[i]) : line[i];
        }
        params.emplace_back(line.substr(0, equals), std::move(value));
    }
    return params;
}

}  // namespace
}  // namespace Platform

template <>
struct Base::TTypeTraits<Platform::TFbConnection::TParams> {
    static TRttiType Make() {
        TRttiType type;
        type.Name = "TStrings";
        type.QualifiedName = "System.Classes.TStrings";
        type.Kind = TTypeKind::String;
        type.Read = [](const void* at) {
            return TValue(Platform::ParamsToText(*static_cast<const Platform::TFbConnection::TParams*>(at)));
        };
        type.Write = [](void* at, const TValue& value) {
            *static_cast<Platform::TFbConnection::TParams*>(at) =
                Platform::ParamsFromText(value.IsEmpty() ? std::string() : ValueTo<std::string>(value));
        };
        return type;
    }
};

namespace Platform {

const Base::TRttiClass& TFbConnection::FClass =
    Base::TRttiRegistry::Instance().Register(Base::TClassBuilder<TFbConnection>("FbConnection", "TFbConnection")
                                                 .Property("Params", &TFbConnection::FParams)
                                                 .Build());

namespace {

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

bool DistinctNames(const std::vector<TFbField>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (Base::SameText(fields[i].Name, fields[j].Name)) return false;
        }
    }
    return true;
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

int TFbConnection::LockTimeout() const {
    const std::string text = Param("LockTimeout");
    int seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    const bool valid = !text.empty() && error == std::errc() && end == text.data() + text.size() && seconds >= 1 &&
                       seconds <= MaxLockTimeout;
    return valid ? seconds : DefaultLockTimeout;
}

// Read committed with record versions: a statement sees what others committed before it
// ran, and readers never wait for writers. A writer waits for a lock, but not for ever: a
// table reserved by another attachment or a stalled server must not hold a request (and
// its pooled connection) for good.
std::array<unsigned char, 11> TFbConnection::TransactionParams() const {
    const auto seconds = static_cast<uint32_t>(LockTimeout());
    // Numbers in a parameter block are little-endian, whatever the machine.
    return {isc_tpb_version3,
            isc_tpb_write,
            isc_tpb_read_committed,
            isc_tpb_rec_version,
            isc_tpb_wait,
            isc_tpb_lock_timeout,
            4,
            static_cast<unsigned char>(seconds),
            static_cast<unsigned char>(seconds >> 8),
            static_cast<unsigned char>(seconds >> 16),
            static_cast<unsigned char>(seconds >> 24)};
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
    try {
        Attach();
        FAttachFailureReported = false;
    } catch (const EFbError& e) {
        if (!std::exchange(FAttachFailureReported, true)) {
            std::string reason = e.Message();
            std::replace(reason.begin(), reason.end(), '\n', ' ');
            std::fprintf(stderr, "Firebird: cannot connect to %s as %s: %s\n", ConnectionString().c_str(),
                         Param("User_Name").c_str(), reason.c_str());
        }
        throw;
    }
}

void TFbConnection::Attach() {
    TFbStatus& status = Status();
    status.ClearConnectionLost();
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
    Platform::TBlockingRegion waiting;  // the file's locks, or the server
    FAttachment.reset(provider->attachDatabase(&status, ConnectionString().c_str(), dpb->getBufferLength(&status),
                                               dpb->getBuffer(&status)));
}

void TFbConnection::Disconnect() {
    FRecent = {};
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
    {
        Platform::TBlockingRegion waiting;
        ending->rollback(&Status());
    }
    ending.release();  // a successful rollback released the handle
}

TFbTransactionRef TFbConnection::StartOwnTransaction() {
    Connect();
    const auto params = TransactionParams();
    Platform::TBlockingRegion waiting;  // behind other commits, or a round trip to the server
    return TFbTransactionRef(
        FAttachment->startTransaction(&Status(), static_cast<unsigned>(params.size()), params.data()));
}

void TFbConnection::CommitOwnTransaction(TFbTransactionRef& transaction) {
    // Taken out first: a commit that fails is rolled back by the owner, so no transaction
    // stays open that later work would silently join and never commit.
    TFbTransactionRef ending = std::move(transaction);
    {
        // With forced writes the commit waits for the disk: a pool thread lets another take
        // queued work meanwhile, so that as many commits can be in flight as connections.
        // Every call that may wait on the engine's locks or the server does the same.
        Platform::TBlockingRegion waiting;
        ending->commit(&Status());
    }
    ending.release();  // a successful commit released the handle
}

const std::shared_ptr<TFbPrepared>* TFbConnection::FindRecent(std::string_view sql) const {
    for (const TRecentStatement& recent : FRecent) {
        // The address alone may have been reused for another text since.
        if (recent.Text == sql.data() && recent.Statement->Sql == sql) return &recent.Statement;
    }
    return nullptr;
}

const std::shared_ptr<TFbPrepared>& TFbConnection::Remember(std::string_view sql,
                                                            const std::shared_ptr<TFbPrepared>& statement) {
    TRecentStatement& recent = FRecent[FNextRecent];
    FNextRecent = (FNextRecent + 1) % FRecent.size();
    recent = {sql.data(), statement};
    return recent.Statement;
}

std::shared_ptr<TFbPrepared> TFbConnection::Statement(std::string_view sql, bool own) {
    const std::shared_ptr<TFbPrepared>* recent = own ? nullptr : FindRecent(sql);
    if (recent != nullptr && !(*recent)->Busy) return *recent;
    const auto cached = own || recent != nullptr ? FStatements.end() : FStatements.find(sql);
    if (cached != FStatements.end() && !cached->second->Busy) return Remember(sql, cached->second);
    auto statement = std::make_shared<TFbPrepared>();
    statement->Sql = sql;
    statement->Text = ParseNamedParams(sql);
    if (!own && recent == nullptr && cached == FStatements.end() && FStatements.size() < MaxCachedStatements) {
        FStatements.emplace(statement->Sql, statement);
        Remember(sql, statement);
    }
    return statement;
}

void TFbConnection::Prepare(TFbPrepared& p, Firebird::ITransaction* transaction) {
    if (p.Statement) return;
    const std::string& sql = p.Sql;
    TFbStatus& status = Status(sql);
    Platform::TBlockingRegion waiting;  // the engine's metadata locks, or the server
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
    p.DistinctOutputNames = DistinctNames(p.Outputs);
    p.Input.assign((inputMeta->getMessageLength(&status) + 7) / 8, 0);
    p.Output.assign((outputMeta->getMessageLength(&status) + 7) / 8, 0);
    p.Inputs = std::move(inputs);
    p.InputMeta = std::move(inputMeta);
    p.OutputMeta = std::move(outputMeta);
    p.Statement = std::move(statement);
}

}  // namespace Platform
