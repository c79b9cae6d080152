#pragma once
// Helpers shared by the run time's files: GUID text, registry keys and their string values.

#include <optional>
#include <string>

#include "com/Unknown.h"
#include "kernel/Registry.h"
#include "kernel/Scoped.h"

namespace com::internal {

std::u16string GuidText(REFGUID guid);

// Creates (or opens) parent\subKey.
LONG CreateKey(HKEY parent, const std::u16string& subKey, kernel::ScopedRegistryKey& key);
// Sets a REG_SZ value (NULL name: the default value), terminator included.
LONG SetStringValue(HKEY key, LPCWSTR name, const std::u16string& text);
// The text of a REG_SZ or REG_EXPAND_SZ value without trailing terminators; nullopt when there is none.
std::optional<std::u16string> QueryStringValue(HKEY key, LPCWSTR name);

} // namespace com::internal
