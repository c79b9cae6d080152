#pragma once
// A container file's trailer as the program reads and writes it: bytes at a place of the file, the data key
// that a password unwraps, the folder name the container keeps, the trailer of a new container, and the
// data key wrapped anew under another password.

#include <cstdint>

#include "Aes.h"
#include "ContainerFormat.h"
#include "classlib/String.h"
#include "crt/Types.h"

// length bytes at offset from the place that method names (FILE_BEGIN, FILE_END); false unless all came.
bool ReadAt(HANDLE file, LONG offset, DWORD method, void* bytes, DWORD length);

// The decryption schedule of the data key that the password's key unwraps from the key block.
AesKeySchedule DataKeyDecryption(const char16_t* password, const uint8_t keyBlock[kKeyBlockSize]);

// The folder name of a decrypted name block: 8-bit text up to its first zero byte, or, when the second
// byte is 0, UTF-16LE of which only the low bytes count.
CString NameBlockText(const uint8_t block[kNameBlockSize]);

// The trailer of a new container (its data key is its password key) over the last 272 bytes of its file;
// false with the last error set.
bool WriteNewTrailer(const CONTAINER_PARAMS& record);

// Writes the trailer of a new container (its data key is its password key) over the last bytes of its
// file, once the container is unmounted; tells the user in MessageBoxF when it cannot, and is false then.
bool WritePendingTrailer(const CONTAINER_PARAMS& record);

enum class KeyRewrap { Done, OpenFailed, WrongPassword, WriteFailed };

// Wraps the data key of the record's container, unwrapped with the record's password, under newPassword
// and writes the new key block. The file is closed again before the caller tells the user; error gets the
// platform error of an open or write that failed.
KeyRewrap RewrapDataKey(const CONTAINER_PARAMS& record, LPCWSTR newPassword, DWORD* error);
