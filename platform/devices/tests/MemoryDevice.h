#pragma once
// A block driver's device for the tests of what sits on drivers: its sectors in memory, every transfer
// recorded, and transfers that fail with a driver's error when a test says so.

#include <cstdint>
#include <string>
#include <vector>

#include "devices/DeviceManager.h"

namespace devices::test {

class MemoryDevice final : public Device {
public:
    explicit MemoryDevice(uint32_t sectors, DWORD bytesPerSector = 512)
        : m_bytes(size_t{sectors} * 512), m_sectors(sectors), m_bytesPerSector(bytesPerSector) {}

    struct Logged {
        DWORD code;
        DWORD start;
        DWORD sectors;
        std::vector<DWORD> lengths;
    };
    // Transfers of this code fail with this error, from now on.
    struct Failing {
        DWORD code = 0;
        DWORD error = 0;
    };

    std::vector<Logged> log;
    DWORD failWith = 0; // the next transfer fails with this error
    Failing failing;

    // Answers IOCTL_DISK_GETINFO, IOCTL_DISK_READ and IOCTL_DISK_WRITE; every other code is unknown.
    BOOL IoControl(DWORD code, PBYTE in, DWORD inSize, PBYTE out, DWORD outSize, PDWORD) override;
    const std::u16string& Name() const override { return m_name; }
    const std::u16string& DriverKey() const override { return m_name; }
    const std::u16string& ActiveKeyPath() const override { return m_name; }
    const std::u16string& Profile() const override { return m_name; }

    std::vector<uint8_t> m_bytes;

private:
    DWORD m_sectors;
    DWORD m_bytesPerSector;
    std::u16string m_name = u"MEM1:";
};

} // namespace devices::test
