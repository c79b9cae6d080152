#include "MemoryDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "kernel/Errors.h"

namespace devices::test {

BOOL MemoryDevice::IoControl(DWORD code, PBYTE in, DWORD inSize, PBYTE out, DWORD outSize, PDWORD) {
    SetLastError(ERROR_SUCCESS);
    if (code == IOCTL_DISK_GETINFO) {
        if (out == nullptr || outSize != sizeof(DISK_INFO))
            return kernel::Fail(ERROR_INVALID_PARAMETER, FALSE);
        DISK_INFO info{m_sectors, m_bytesPerSector, 0, 0, 0, 0};
        std::memcpy(out, &info, sizeof info);
        return TRUE;
    }
    if (code != IOCTL_DISK_READ && code != IOCTL_DISK_WRITE)
        return kernel::Fail(ERROR_INVALID_PARAMETER, FALSE);
    auto* request = reinterpret_cast<SG_REQ*>(in);
    EXPECT_GE(inSize, offsetof(SG_REQ, sr_sglist) + sizeof(SG_BUF) * request->sr_num_sg);
    if (failing.error != 0 && failing.code == code) {
        request->sr_status = failing.error;
        return kernel::Fail(failing.error, FALSE);
    }
    Logged entry{code, request->sr_start, request->sr_num_sec, {}};
    size_t at = size_t{request->sr_start} * 512;
    for (DWORD i = 0; i < request->sr_num_sg; ++i) {
        const SG_BUF& buffer = request->sr_sglist[i];
        entry.lengths.push_back(buffer.sb_len);
        if (code == IOCTL_DISK_READ)
            std::memcpy(buffer.sb_buf, m_bytes.data() + at, buffer.sb_len);
        else
            std::memcpy(m_bytes.data() + at, buffer.sb_buf, buffer.sb_len);
        at += buffer.sb_len;
    }
    log.push_back(entry);
    if (failWith != 0) {
        request->sr_status = failWith;
        return kernel::Fail(std::exchange(failWith, 0), FALSE);
    }
    request->sr_status = 0;
    return TRUE;
}

} // namespace devices::test
