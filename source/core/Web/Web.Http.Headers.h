#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Web {

// One header: the name in lower case and the value trimmed of surrounding white space.
// Text is UTF-8 throughout, so the 8-bit forms the listener hands to the wire are the same
// strings; they keep their own accessors so that the listener's code says what it sends.
class THttpHeaderInfo {
public:
    THttpHeaderInfo(std::string name, std::string value) : FName(std::move(name)), FValue(std::move(value)) {}

    const std::string& Name() const { return FName; }
    const std::string& Value() const { return FValue; }
    const std::string& AnsiName() const { return FName; }
    const std::string& AnsiValue() const { return FValue; }
    // Within the capacity the old value leaves, without an allocation.
    void SetValue(std::string_view value) { FValue.assign(value); }

private:
    std::string FName;
    std::string FValue;
};

class IReadOnlyHttpHeaders {
public:
    virtual ~IReadOnlyHttpHeaders() = default;
    virtual std::string Get(std::string_view headerName) const = 0;
    virtual bool Exists(std::string_view headerName) const = 0;
    virtual const std::vector<THttpHeaderInfo>& AllHeaders() const = 0;
};

// The headers of one message, one entry per name. Lookups ignore the letter case of the
// name. A message carries a handful of headers, so a flat vector searched in order is both
// the simplest and the fastest dictionary here.
class THttpHeaders : public IReadOnlyHttpHeaders {
public:
    // Stores (or replaces) the value of a name; an empty name stores nothing.
    void SetValue(std::string_view headerName, std::string_view headerValue);
    // Appends to an existing value as "old,new"; otherwise the same as SetValue.
    void AddValue(std::string_view headerName, std::string_view headerValue);

    std::string Get(std::string_view headerName) const override;
    bool Exists(std::string_view headerName) const override;
    const std::vector<THttpHeaderInfo>& AllHeaders() const override { return FHeaders; }

    // Leaves `headerValue` untouched when the header is absent.
    bool GetIfExists(std::string_view headerName, std::string& headerValue) const;
    // The stored value without a copy, or none; valid until the headers change.
    const std::string* ValueOf(std::string_view headerName) const;
    void Remove(std::string_view headerName);
    void Clear() { FHeaders.clear(); }

    // Every header as "name:value\r\n", then one more "\r\n".
    std::string RawWideHeaders() const;

private:
    const THttpHeaderInfo* Find(std::string_view headerName) const;
    THttpHeaderInfo* Find(std::string_view headerName) {
        return const_cast<THttpHeaderInfo*>(std::as_const(*this).Find(headerName));
    }

    std::vector<THttpHeaderInfo> FHeaders;
};

}  // namespace Web
