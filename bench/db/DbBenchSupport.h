#pragma once

// What the database benchmarks share: the raw side's attachment and prepared statements on
// Firebird's OO API, the process's CPU clock and the median of per-round ratios.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <firebird/Interface.h>

namespace DbBench {

// Read committed, record versions, wait: what the client layer starts too.
constexpr unsigned char TransactionParams[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                               isc_tpb_rec_version, isc_tpb_wait};

// Attaches to `database` in this process as the client layer does: SYSDBA, UTF8, the
// embedded engine only.
inline Firebird::IAttachment* AttachRaw(Firebird::IMaster* master, Firebird::ThrowStatusWrapper& status,
                                        const std::string& database) {
    Firebird::IXpbBuilder* dpb =
        master->getUtilInterface()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
    dpb->insertString(&status, isc_dpb_lc_ctype, "UTF8");
    dpb->insertString(&status, isc_dpb_config, "Providers = Engine12");
    Firebird::IProvider* provider = master->getDispatcher();
    Firebird::IAttachment* attachment =
        provider->attachDatabase(&status, database.c_str(), dpb->getBufferLength(&status), dpb->getBuffer(&status));
    provider->release();
    dpb->dispose();
    return attachment;
}

inline Firebird::ITransaction* BeginRaw(Firebird::ThrowStatusWrapper& status, Firebird::IAttachment* attachment) {
    return attachment->startTransaction(&status, sizeof TransactionParams, TransactionParams);
}

// A statement prepared once, its message buffers laid out by the statement's own metadata.
struct TRawStatement {
    Firebird::IStatement* Statement = nullptr;
    Firebird::IMessageMetadata* InMeta = nullptr;
    Firebird::IMessageMetadata* OutMeta = nullptr;
    std::vector<unsigned> InOffsets, InNulls, OutOffsets, OutNulls;
    std::vector<unsigned char> In, Out;

    void Prepare(Firebird::ThrowStatusWrapper& status, Firebird::IAttachment* attachment,
                 Firebird::ITransaction* transaction, const char* sql) {
        Statement = attachment->prepare(&status, transaction, 0, sql, SQL_DIALECT_V6,
                                        Firebird::IStatement::PREPARE_PREFETCH_METADATA);
        InMeta = Statement->getInputMetadata(&status);
        OutMeta = Statement->getOutputMetadata(&status);
        Layout(status, InMeta, InOffsets, InNulls, In);
        Layout(status, OutMeta, OutOffsets, OutNulls, Out);
    }
    static void Layout(Firebird::ThrowStatusWrapper& status, Firebird::IMessageMetadata* meta,
                       std::vector<unsigned>& offsets, std::vector<unsigned>& nulls,
                       std::vector<unsigned char>& buffer) {
        for (unsigned i = 0; i < meta->getCount(&status); ++i) {
            offsets.push_back(meta->getOffset(&status, i));
            nulls.push_back(meta->getNullOffset(&status, i));
        }
        buffer.assign(meta->getMessageLength(&status), 0);
    }
    void Release() {
        InMeta->release();
        OutMeta->release();
        Statement->release();
    }
    Firebird::IResultSet* Open(Firebird::ThrowStatusWrapper& status, Firebird::ITransaction* transaction) {
        return Statement->openCursor(&status, transaction, InMeta, In.data(), OutMeta, 0);
    }
    template <class T>
    void Set(unsigned i, T value) {
        std::memcpy(In.data() + InOffsets[i], &value, sizeof value);
        std::memset(In.data() + InNulls[i], 0, sizeof(int16_t));
    }
    // A text parameter, sent as the VARCHAR the statement describes.
    void SetText(unsigned i, const std::string& text) {
        const uint16_t length = static_cast<uint16_t>(text.size());
        std::memcpy(In.data() + InOffsets[i], &length, sizeof length);
        std::memcpy(In.data() + InOffsets[i] + sizeof length, text.data(), length);
        std::memset(In.data() + InNulls[i], 0, sizeof(int16_t));
    }
    template <class T>
    T Get(unsigned i) const {
        T value;
        std::memcpy(&value, Out.data() + OutOffsets[i], sizeof value);
        return value;
    }
    bool IsNull(unsigned i) const {
        int16_t null;
        std::memcpy(&null, Out.data() + OutNulls[i], sizeof null);
        return null != 0;
    }
    // A VARCHAR column of the current row: its bytes stay in the output buffer.
    const char* Text(unsigned i, unsigned& length) const {
        uint16_t size;
        std::memcpy(&size, Out.data() + OutOffsets[i], sizeof size);
        length = size;
        return reinterpret_cast<const char*>(Out.data() + OutOffsets[i] + sizeof size);
    }
    // A VARCHAR column of a row into a VARCHAR parameter, Null included.
    void CopyText(unsigned i, const TRawStatement& from, unsigned column) {
        std::memcpy(In.data() + InNulls[i], from.Out.data() + from.OutNulls[column], sizeof(int16_t));
        uint16_t length;
        std::memcpy(&length, from.Out.data() + from.OutOffsets[column], sizeof length);
        std::memcpy(In.data() + InOffsets[i], from.Out.data() + from.OutOffsets[column], sizeof length + length);
    }
};

inline double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

// The median of a side's per-round ratios against the raw side.
inline double Median(std::vector<double> ratios) {
    std::sort(ratios.begin(), ratios.end());
    const size_t middle = ratios.size() / 2;
    return ratios.size() % 2 ? ratios[middle] : (ratios[middle - 1] + ratios[middle]) / 2;
}

}  // namespace DbBench
