#include "ContainerTrailer.h"

#include <algorithm>

#include "ContainerTexts.h"
#include "MessageBox.h"
#include "crt/Convert.h"
#include "kernel/Files.h"
#include "kernel/Scoped.h"

namespace {

// Writes the whole buffer at the position; false with the last error set.
bool WriteAt(HANDLE file, LONG fromEnd, const void* bytes, DWORD length) {
    DWORD written = 0;
    return SetFilePointer(file, fromEnd, nullptr, FILE_END) != INVALID_SET_FILE_POINTER &&
           WriteFile(file, bytes, length, &written, nullptr) && written == length;
}

} // namespace

bool ReadAt(HANDLE file, LONG offset, DWORD method, void* bytes, DWORD length) {
    DWORD read = 0;
    return SetFilePointer(file, offset, nullptr, method) != INVALID_SET_FILE_POINTER &&
           ReadFile(file, bytes, length, &read, nullptr) && read == length;
}

AesKeySchedule DataKeyDecryption(const char16_t* password, const uint8_t keyBlock[kKeyBlockSize]) {
    uint8_t passwordKey[16];
    uint8_t dataKey[16];
    DerivePasswordKey(password, kContainerTextUnits, passwordKey);
    UnwrapDataKey(passwordKey, keyBlock, dataKey);
    AesKeySchedule schedule{};
    AesSetDecryptKey128(dataKey, &schedule);
    return schedule;
}

CString NameBlockText(const uint8_t block[kNameBlockSize]) {
    // One more byte than the block holds ends the 8-bit text at the latest there.
    char bytes[kNameBlockSize + 1] = {};
    std::copy_n(reinterpret_cast<const char*>(block), kNameBlockSize, bytes);
    WCHAR text[kNameBlockSize + 1] = {};
    if (block[1] != 0) {
        mbstowcs(text, bytes, kNameBlockSize);
    } else {
        for (uint32_t k = 0; k < kNameBlockSize / 2 && block[2 * k] != 0; ++k)
            text[k] = block[2 * k];
    }
    return CString(text);
}

bool WriteNewTrailer(const CONTAINER_PARAMS& record) {
    CONTAINER_TRAILER trailer{};
    BuildNewContainerTrailer(record.password, record.folderName, &trailer);
    const kernel::ScopedHandle file(CreateFileW(record.containerPath, GENERIC_READ | GENERIC_WRITE, 0,
                                                nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.IsOpen())
        return false;
    const bool written = WriteAt(file.Get(), -static_cast<LONG>(kTrailerSize), &trailer, kTrailerSize);
    if (written)
        SetLastError(0);
    return written;
}

bool WritePendingTrailer(const CONTAINER_PARAMS& record) {
    if (WriteNewTrailer(record))
        return true;
    ShowError(kBoxWriteFailed, GetLastError());
    return false;
}

KeyRewrap RewrapDataKey(const CONTAINER_PARAMS& record, LPCWSTR newPassword, DWORD* error) {
    const kernel::ScopedHandle file(CreateFileW(record.containerPath, GENERIC_READ | GENERIC_WRITE, 0,
                                                nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.IsOpen()) {
        *error = GetLastError();
        return KeyRewrap::OpenFailed;
    }
    uint8_t firstBlock[16];
    uint8_t keyBlock[kKeyBlockSize];
    if (!ReadAt(file.Get(), 0, FILE_BEGIN, firstBlock, sizeof firstBlock) ||
        !ReadAt(file.Get(), -static_cast<LONG>(kKeyBlockSize), FILE_END, keyBlock, sizeof keyBlock)) {
        *error = GetLastError();
        return KeyRewrap::OpenFailed;
    }
    // The old password must still open the container: its data key is what the new key block keeps.
    uint8_t oldKey[16];
    DerivePasswordKey(record.password, kContainerTextUnits, oldKey);
    uint8_t dataKey[16];
    UnwrapDataKey(oldKey, keyBlock, dataKey);
    AesKeySchedule schedule{};
    AesSetDecryptKey128(dataKey, &schedule);
    if (!CheckPassword(&schedule, firstBlock))
        return KeyRewrap::WrongPassword;
    uint8_t newKey[16];
    DerivePasswordKey(newPassword, kContainerTextUnits, newKey);
    WrapDataKey(newKey, dataKey, keyBlock);
    if (!WriteAt(file.Get(), -static_cast<LONG>(kKeyBlockSize), keyBlock, sizeof keyBlock) ||
        !FlushFileBuffers(file.Get())) {
        *error = GetLastError();
        return KeyRewrap::WriteFailed;
    }
    return KeyRewrap::Done;
}
