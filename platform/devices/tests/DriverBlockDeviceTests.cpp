// The FAT engine's disk over a driver: what it asks the driver and how it shapes its requests, checked
// against a device that keeps its sectors in memory and records every request.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "DriverBlockDevice.h"
#include "MemoryDevice.h"
#include "kernel/Errors.h"

namespace {

using devices::test::MemoryDevice;
using fat::FatResult;

TEST(DriverBlockDevice, AsksTheDriverForItsSizeAndRefusesOtherSectorSizes) {
    devices::DriverBlockDevice disk(std::make_shared<MemoryDevice>(100));
    ASSERT_TRUE(disk.Open());
    EXPECT_EQ(disk.SectorCount(), 100u);
    devices::DriverBlockDevice large(std::make_shared<MemoryDevice>(100, 2048));
    EXPECT_FALSE(large.Open());
    devices::DriverBlockDevice empty(std::make_shared<MemoryDevice>(0));
    EXPECT_FALSE(empty.Open());
}

TEST(DriverBlockDevice, MovesARunInOneRequestOfWholeCipherBlocks) {
    auto device = std::make_shared<MemoryDevice>(5000);
    devices::DriverBlockDevice disk(device);
    ASSERT_TRUE(disk.Open());
    std::vector<uint8_t> data(4000 * 512);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7 + i / 512);
    ASSERT_EQ(disk.WriteSectors(1000, 4000, data.data()), FatResult::Ok);
    std::vector<uint8_t> back(4000 * 512);
    ASSERT_EQ(disk.ReadSectors(1000, 4000, back.data()), FatResult::Ok);
    EXPECT_EQ(back, data);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), device->m_bytes.begin() + 1000 * 512));
    ASSERT_EQ(device->log.size(), 2u);
    for (const MemoryDevice::Logged& entry : device->log) {
        EXPECT_EQ(entry.start, 1000u);
        EXPECT_EQ(entry.sectors, 4000u);
        ASSERT_GE(entry.lengths.size(), 1u);
        EXPECT_LE(entry.lengths.size(), static_cast<size_t>(MAX_SG_BUF));
        DWORD total = 0;
        for (DWORD length : entry.lengths) {
            EXPECT_EQ(length % 16, 0u);
            total += length;
        }
        EXPECT_EQ(total, 4000u * 512);
    }
    EXPECT_EQ(device->log[0].code, static_cast<DWORD>(IOCTL_DISK_WRITE));
    EXPECT_EQ(device->log[1].code, static_cast<DWORD>(IOCTL_DISK_READ));
}

TEST(DriverBlockDevice, RefusesRunsOffTheDiskAndReportsTheDriversErrorWithoutChangingTheCallers) {
    auto device = std::make_shared<MemoryDevice>(16);
    devices::DriverBlockDevice disk(device);
    ASSERT_TRUE(disk.Open());
    std::vector<uint8_t> data(32 * 512);
    EXPECT_EQ(disk.ReadSectors(15, 2, data.data()), FatResult::DiskError);
    EXPECT_EQ(disk.ReadSectors(16, 1, data.data()), FatResult::DiskError);
    EXPECT_EQ(disk.ReadSectors(0, 0, data.data()), FatResult::DiskError);
    EXPECT_TRUE(device->log.empty());

    // The driver's error, as the engine carries it to the file calls.
    struct Failure {
        DWORD driverError;
        FatResult result;
    };
    const Failure failures[] = {
        {ERROR_SECTOR_NOT_FOUND, FatResult::DiskError}, {ERROR_FILE_INVALID, FatResult::DiskError},
        {ERROR_GEN_FAILURE, FatResult::DiskError},      {ERROR_ACCESS_DENIED, FatResult::DiskRefused},
        {ERROR_DISK_FULL, FatResult::DiskNoSpace},
    };
    SetLastError(4242);
    for (const Failure& failure : failures) {
        device->failWith = failure.driverError;
        EXPECT_EQ(disk.WriteSectors(0, 1, data.data()), failure.result) << failure.driverError;
    }
    EXPECT_EQ(disk.ReadSectors(0, 16, data.data()), FatResult::Ok);
    EXPECT_EQ(GetLastError(), 4242u);

    disk.SetWriteProtected(true);
    EXPECT_TRUE(disk.IsWriteProtected());
    EXPECT_EQ(disk.WriteSectors(0, 1, data.data()), FatResult::WriteProtected);
    EXPECT_EQ(device->log.size(), std::size(failures) + 1);
}

} // namespace
