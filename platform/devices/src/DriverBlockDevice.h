#pragma once
// The FAT engine's disk over a block driver: its size from IOCTL_DISK_GETINFO, its sectors through
// IOCTL_DISK_READ and IOCTL_DISK_WRITE with scatter/gather requests, sent through the device manager so
// that the driver is called in kernel mode. A run of sectors goes out in as few requests as the request
// format allows. A transfer or flush the driver fails gives the engine the kind of its error: its refusal
// of the sectors (ERROR_ACCESS_DENIED, as for a write that would reach a container's trailer) DiskRefused,
// no room on its storage (ERROR_DISK_FULL) DiskNoSpace, any other DiskError. The calls leave the thread's
// last error as they found it.

#include <memory>

#include "devices/DeviceManager.h"
#include "fat/BlockDevice.h"

namespace devices {

class DriverBlockDevice final : public fat::BlockDevice {
public:
    explicit DriverBlockDevice(std::shared_ptr<Device> device) : m_device(std::move(device)) {}

    // Asks the driver for its disk information; false when it does not answer, has no sectors, or its
    // sectors are not 512 bytes.
    bool Open();

    uint32_t SectorCount() const override { return m_sectors; }
    // A run off the disk is a DiskError, sent to no driver; a write to a write-protected disk is refused
    // with WriteProtected.
    fat::FatResult ReadSectors(uint32_t first, uint32_t count, uint8_t* data) override;
    fat::FatResult WriteSectors(uint32_t first, uint32_t count, const uint8_t* data) override;
    // Nothing is held back on this side; the driver is asked to write what it holds to its storage
    // (IOCTL_DISK_FLUSH_CACHE). A driver that does not know the control has nothing to write.
    fat::FatResult Flush() override;
    bool IsWriteProtected() const override { return m_writeProtected; }

    void SetWriteProtected(bool on) { m_writeProtected = on; }
    const std::shared_ptr<Device>& GetDevice() const { return m_device; }

private:
    fat::FatResult Transfer(DWORD code, uint32_t first, uint32_t count, uint8_t* data);

    std::shared_ptr<Device> m_device;
    uint32_t m_sectors = 0;
    bool m_writeProtected = false;
};

} // namespace devices
