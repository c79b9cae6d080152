#pragma once
// Free and total space: of the object store (the host file system that holds the device root), or of the
// volume that serves a path.

#include <optional>

#include "crt/Types.h"

struct STORE_INFORMATION {
    DWORD dwStoreSize;
    DWORD dwFreeSize;
};
using LPSTORE_INFORMATION = STORE_INFORMATION*;

// The object store's total and free bytes, each clamped to 0xFFFFFFFF.
BOOL GetStoreInformation(LPSTORE_INFORMATION storeInformation);
// For the folder of any device path (NULL: the root); each output may be NULL. The free bytes available to
// the caller and the total free bytes are the same here.
BOOL GetDiskFreeSpaceExW(LPCWSTR directoryName, PULARGE_INTEGER freeBytesAvailableToCaller,
                         PULARGE_INTEGER totalNumberOfBytes, PULARGE_INTEGER totalNumberOfFreeBytes);

namespace kernel {
// Makes the object store report this many free bytes in this process (its total at least as many) instead
// of what the host file system has free, for tests of a program's free-space checks whatever the host's
// disk; nullopt gives the host's figures back.
void SetStoreFreeBytesForTests(std::optional<ULONGLONG> freeBytes);
} // namespace kernel
