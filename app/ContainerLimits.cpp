#include "ContainerLimits.h"

#include <algorithm>

#include "crt/Crt.h"
#include "kernel/Kernel.h"

CString FieldText(const char16_t* field) {
    return CString(field, static_cast<int>(wcsnlen(field, kContainerTextUnits)));
}

uint64_t SizeInBytes(uint64_t count, uint64_t unit) {
    uint64_t bytes = 0;
    return __builtin_mul_overflow(count, unit, &bytes) ? UINT64_MAX : bytes;
}

CString NotEnoughMemoryText(uint64_t freeBytes) {
    CString amount;
    amount.Format(u"%lld", static_cast<long long>(std::min<uint64_t>(freeBytes, INT64_MAX)));
    return CString(u"Not enough memory.\n Memory available:\n") + amount + u" bytes.";
}

bool StoreFreeBytes(uint64_t* freeBytes) {
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(nullptr, &available, nullptr, nullptr))
        return false;
    *freeBytes = available.QuadPart;
    return true;
}
