#include "DriverBlockDevice.h"

#include <cstddef>
#include <new>

#include "kernel/Errors.h"

namespace devices {
namespace {

using fat::FatResult;

// The largest buffer a request can describe: its length is a 32-bit count, kept to whole sectors.
constexpr uint32_t kMaxBufferSectors = 0xFFFFFFFFu / fat::kSectorSize;
constexpr size_t kRequestBytes = offsetof(SG_REQ, sr_sglist) + sizeof(SG_BUF) * MAX_SG_BUF;

// Restores the thread's last error when a driver call is done with it.
class LastErrorKeeper {
public:
    LastErrorKeeper() : m_saved(GetLastError()) {}
    ~LastErrorKeeper() { SetLastError(m_saved); }
    LastErrorKeeper(const LastErrorKeeper&) = delete;
    LastErrorKeeper& operator=(const LastErrorKeeper&) = delete;

private:
    DWORD m_saved;
};

// The engine's kind of a driver's error.
FatResult DiskResultOf(DWORD error) {
    switch (error) {
    case ERROR_ACCESS_DENIED:
        return FatResult::DiskRefused;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return FatResult::DiskNoSpace;
    default:
        return FatResult::DiskError;
    }
}

} // namespace

bool DriverBlockDevice::Open() {
    LastErrorKeeper keeper;
    DISK_INFO info{};
    if (!m_device->IoControl(IOCTL_DISK_GETINFO, nullptr, 0, reinterpret_cast<PBYTE>(&info), sizeof info,
                             nullptr))
        return false;
    if (info.di_bytes_per_sect != fat::kSectorSize || info.di_total_sectors == 0)
        return false;
    m_sectors = info.di_total_sectors;
    return true;
}

FatResult DriverBlockDevice::ReadSectors(uint32_t first, uint32_t count, uint8_t* data) {
    return Transfer(IOCTL_DISK_READ, first, count, data);
}

FatResult DriverBlockDevice::WriteSectors(uint32_t first, uint32_t count, const uint8_t* data) {
    if (m_writeProtected)
        return FatResult::WriteProtected;
    // The driver only reads the buffers of a write request.
    return Transfer(IOCTL_DISK_WRITE, first, count, const_cast<uint8_t*>(data));
}

FatResult DriverBlockDevice::Flush() {
    LastErrorKeeper keeper;
    if (m_device->IoControl(IOCTL_DISK_FLUSH_CACHE, nullptr, 0, nullptr, 0, nullptr))
        return FatResult::Ok;
    const DWORD error = GetLastError();
    if (error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED)
        return FatResult::Ok;
    return DiskResultOf(error);
}

FatResult DriverBlockDevice::Transfer(DWORD code, uint32_t first, uint32_t count, uint8_t* data) {
    if (count == 0 || first >= m_sectors || count > m_sectors - first || data == nullptr)
        return FatResult::DiskError;
    LastErrorKeeper keeper;
    alignas(SG_REQ) unsigned char storage[kRequestBytes];
    while (count > 0) {
        SG_REQ* request = new (storage) SG_REQ{};
        request->sr_start = first;
        DWORD buffers = 0;
        uint32_t sectors = 0;
        while (buffers < MAX_SG_BUF && sectors < count) {
            uint32_t part = count - sectors < kMaxBufferSectors ? count - sectors : kMaxBufferSectors;
            request->sr_sglist[buffers].sb_buf = data + static_cast<size_t>(sectors) * fat::kSectorSize;
            request->sr_sglist[buffers].sb_len = part * fat::kSectorSize;
            sectors += part;
            ++buffers;
        }
        request->sr_num_sec = sectors;
        request->sr_num_sg = buffers;
        const DWORD size = static_cast<DWORD>(offsetof(SG_REQ, sr_sglist) + sizeof(SG_BUF) * buffers);
        if (!m_device->IoControl(code, storage, size, nullptr, 0, nullptr))
            return DiskResultOf(GetLastError());
        first += sectors;
        count -= sectors;
        data += static_cast<size_t>(sectors) * fat::kSectorSize;
    }
    return FatResult::Ok;
}

} // namespace devices
