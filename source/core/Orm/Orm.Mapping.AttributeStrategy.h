#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Base.Rtti.h"
#include "Orm.Mapping.Metadata.h"

namespace Orm {

enum class TAutoMappingMode { ByClass, Always };

// Process-wide mapping defaults. An explorer takes a copy when it is created, so later
// changes do not touch metadata already built.
struct TGlobalConfigs {
    bool MapStringToNationalChar = false;
    bool SimuleStatements = false;
    int32_t MaxEagerFetchDepth = 3;
    bool TightStringEnumLength = true;
    TAutoMappingMode AutoMappingMode = TAutoMappingMode::ByClass;
    int32_t DefaultStringColWidth = 255;
    bool UseTransactionsInManager = true;
    bool UseTransactionsInDBManager = false;

    static TGlobalConfigs& GetInstance();
};

struct TIdDeclaration {
    std::string MemberName;
    TIdGenerator Generator = TIdGenerator::None;
};

// Reads the mapping declarations written as attributes on a class description.
class TMappingAttributeStrategy {
public:
    explicit TMappingAttributeStrategy(const TGlobalConfigs& configs) : FConfigs(configs) {}

    std::optional<TMetaTable> LoadTable(const Base::TRttiClass& clazz) const;
    std::optional<TSequence> LoadSequence(const Base::TRttiClass& clazz) const;
    std::vector<TIdDeclaration> LoadIdDeclarations(const Base::TRttiClass& clazz) const;
    // The member's columns with their field types and default lengths.
    std::vector<std::unique_ptr<TColumn>> LoadColumnsFromMember(const Base::TRttiClass& clazz,
                                                                const Base::TRttiField& member) const;
    Orm::TFieldType ResolveFieldType(const Base::TRttiType& type, int32_t length) const;

private:
    TGlobalConfigs FConfigs;
};

}  // namespace Orm
