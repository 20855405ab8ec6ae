#pragma once

#include <string>
#include <string_view>

#include "Base.Json.Reader.h"

// Walks a whole document through the reader and renders what it saw, one token per word:
// brackets, names as `k:`, strings quoted, `i:` for 64-bit integers, `n:` for other numbers,
// true/false/null, EOF; a failure ends the trace with `!Class: message`.
std::string Trace(std::string_view bytes);

// The same text as UTF-16 bytes in either byte order (surrogates pass through as they are).
std::string Utf16Bytes(std::u16string_view text, bool bigEndian);
