/*
 * Keeps the headers of a message in a flat vector. Names are matched case-insensitively by a
 * linear Find and stored in lower case, and values are trimmed of surrounding white space on every
 * write. AddValue and all readers go through Find, and SetValue is the only path that inserts.
 */
#include "Web.Http.Headers.h"

#include <algorithm>

#include "Base.Text.h"

namespace Web {

namespace {

constexpr size_t kUsualHeaders = 8;

}  // namespace

const THttpHeaderInfo* THttpHeaders::Find(std::string_view headerName) const {
    const auto it = std::find_if(FHeaders.begin(), FHeaders.end(),
                                 [&](const THttpHeaderInfo& h) { return Base::SameText(h.Name(), headerName); });
    return it == FHeaders.end() ? nullptr : &*it;
}

void THttpHeaders::SetValue(std::string_view headerName, std::string_view headerValue) {
    // This also covers AddValue, which forwards here.
    if (headerName.empty()) {
        return;
    }
    // Responses set some headers more than once: a replaced value keeps its entry and name.
    if (THttpHeaderInfo* existing = Find(headerName)) {
        existing->SetValue(Base::Trim(headerValue));
        return;
    }
    // Room for the usual handful at once, rather than growing through one, two, four.
    if (FHeaders.empty()) {
        FHeaders.reserve(kUsualHeaders);
    }
    FHeaders.emplace_back(Base::LowerCase(headerName), std::string(Base::Trim(headerValue)));
}

void THttpHeaders::AddValue(std::string_view headerName, std::string_view headerValue) {
    if (const THttpHeaderInfo* existing = Find(headerName)) {
        // Example: with "accept: a" stored, AddValue("Accept", "b") stores "a,b". The joined
        // string is trimmed only at its ends.
        SetValue(headerName, existing->Value() + "," + std::string(headerValue));
    } else {
        SetValue(headerName, headerValue);
    }
}

std::string THttpHeaders::Get(std::string_view headerName) const {
    const std::string* value = ValueOf(headerName);
    // An absent header and one set to an empty value both give an empty string; Exists or ValueOf
    // tells them apart.
    return value ? *value : std::string();
}

const std::string* THttpHeaders::ValueOf(std::string_view headerName) const {
    const THttpHeaderInfo* info = Find(headerName);
    return info ? &info->Value() : nullptr;
}

bool THttpHeaders::Exists(std::string_view headerName) const { return Find(headerName) != nullptr; }

bool THttpHeaders::GetIfExists(std::string_view headerName, std::string& headerValue) const {
    const THttpHeaderInfo* info = Find(headerName);
    if (info) {
        headerValue = info->Value();
    }
    return info != nullptr;
}

void THttpHeaders::Remove(std::string_view headerName) {
    // An absent name removes nothing.
    std::erase_if(FHeaders, [&](const THttpHeaderInfo& h) { return Base::SameText(h.Name(), headerName); });
}

std::string THttpHeaders::RawWideHeaders() const {
    std::string out;
    for (const THttpHeaderInfo& h : FHeaders) {
        out += h.Name();
        out += ':';
        out += h.Value();
        out += "\r\n";
    }
    // Example: one header host=x yields "host:x\r\n\r\n", and no headers yield just "\r\n".
    out += "\r\n";
    return out;
}

}  // namespace Web
