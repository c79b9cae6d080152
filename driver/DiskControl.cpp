// The driver's data path: the disk I/O controls and the sector transfers between the caller's buffers
// and the mapped container file.

#include <algorithm>
#include <cstring>
#include <memory>

#include "ContainerDisk.h"
#include "Driver.h"
#include "crt/Crt.h"

namespace {

const WCHAR kDiskName[] = u"Encrypted Folder";
const WCHAR kProfileName[] = u"Ferrovane";

bool CallerMayControl() {
    if (UTlsPtr()[PRETLS_THRDINFO] & UTLS_INKMODE)
        return true;
    return CeGetCallerTrust() == OEM_CERTIFY_TRUST;
}

bool IsReadCode(DWORD code) {
    return code == DISK_IOCTL_READ || code == IOCTL_DISK_READ;
}

DISK_INFO DiskInfoOf(ContainerDisk* disk) {
    kernel::CriticalSectionLock held(disk->lock);
    return disk->diskInfo;
}

// Whether the request's bytes lie inside the mapped file and, for a write, outside the trailer, so no
// transfer can touch memory beyond the view or overwrite the keys, whatever DISK_INFO says.
DWORD CheckRequestBounds(const ContainerDisk* disk, const DISK_INFO& info, DWORD code,
                         const SG_REQ* request) {
    ULONGLONG start = ULONGLONG{request->sr_start} * info.di_bytes_per_sect;
    ULONGLONG total = 0;
    for (DWORD i = 0; i < request->sr_num_sg; ++i)
        total += request->sr_sglist[i].sb_len;
    if (start > disk->size || total > disk->size - start)
        return ERROR_SECTOR_NOT_FOUND;
    ULONGLONG trailerStart = disk->size >= kTrailerSize ? disk->size - kTrailerSize : 0;
    if (!IsReadCode(code) && total > 0 && start + total > trailerStart)
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

// The most of a write that is encrypted at a time. The chunks of a write end on multiples of it in the
// file (so on host page boundaries): only the pages at the ends of the whole write can be partly written,
// which makes the host read them in first.
constexpr DWORD kWriteChunk = 64 * 1024;
// The size of a host page: a write shorter than this fills no page of the file whole.
constexpr DWORD kWholePage = 4096;
// How far past a read request the host is asked to read the container in ahead of it.
constexpr ULONGLONG kReadAhead = 4 * 1024 * 1024;

// One buffer's share of a transfer (or a chunk of it), run under the view's fault guard.
struct BufferCopy {
    const AesKeySchedule* schedule;
    const BYTE* from;
    BYTE* to;
    DWORD length;
    bool decrypts;
};

void CopyBuffer(void* context) {
    const auto* copy = static_cast<const BufferCopy*>(context);
    if (copy->decrypts)
        DecryptBlocks(copy->schedule, copy->from, copy->to, copy->length);
    else
        EncryptBlocks(copy->schedule, copy->from, copy->to, copy->length);
}

// Decrypts length bytes of the view at position into the caller's buffer. A page of the view that the
// host cannot serve (the file cut short, an I/O error) fails the request instead of the process.
DWORD ReadBuffer(ContainerDisk* disk, const BYTE* position, BYTE* to, DWORD length) {
    BufferCopy copy{&disk->decryptionSchedule, position, to, length, true};
    return kernel::GuardViewAccess(CopyBuffer, &copy);
}

// Encrypts length bytes of the caller's buffer into the view at position, a chunk at a time through the
// disk's write buffer. The sectors are written to the container file rather than stored through the view,
// so that no page they fill is read in first; no room on the host disk or an I/O error fails the request.
DWORD WriteBuffer(ContainerDisk* disk, BYTE* position, const BYTE* from, DWORD length) {
    // Less than a host page fills no page whole: its page is read in either way, and a store through the view
    // saves the system calls of a write.
    if (length < kWholePage) {
        BufferCopy copy{&disk->encryptionSchedule, from, position, length, false};
        return kernel::GuardViewAccess(CopyBuffer, &copy);
    }
    if (!disk->writeBuffer)
        disk->writeBuffer = std::make_unique<BYTE[]>(kWriteChunk);
    for (DWORD done = 0; done < length;) {
        const DWORD room = kWriteChunk - static_cast<DWORD>((position + done - disk->viewBase) % kWriteChunk);
        const DWORD part = length - done < room ? length - done : room;
        // The caller's buffer may itself be a view.
        BufferCopy copy{&disk->encryptionSchedule, from + done, disk->writeBuffer.get(), part, false};
        if (DWORD error = kernel::GuardViewAccess(CopyBuffer, &copy); error != ERROR_SUCCESS)
            return error;
        if (DWORD error = kernel::WriteToView(position + done, disk->writeBuffer.get(), part);
            error != ERROR_SUCCESS)
            return error;
        done += part;
    }
    return ERROR_SUCCESS;
}

} // namespace

// Carries out one read or write request; the outcome is in sr_status. The checks and the position take
// the disk description that holds when the lock is entered.
void TransferSectors(ContainerDisk* disk, DWORD code, SG_REQ* request) {
    if (request->sr_num_sg == 0 || request->sr_num_sg > MAX_SG_BUF) {
        request->sr_status = ERROR_INVALID_PARAMETER;
        return;
    }
    kernel::CriticalSectionLock held(disk->lock);
    const DISK_INFO info = disk->diskInfo;
    if (ULONGLONG{request->sr_start} + request->sr_num_sec > info.di_total_sectors) {
        request->sr_status = ERROR_SECTOR_NOT_FOUND;
        return;
    }
    if (DWORD error = CheckRequestBounds(disk, info, code, request); error != ERROR_SUCCESS) {
        request->sr_status = error;
        return;
    }

    BYTE* position = disk->viewBase + ULONGLONG{request->sr_start} * info.di_bytes_per_sect;
    if (IsReadCode(code)) {
        // The host reads the request's pages, and those a sequential reader asks for next, in one go.
        const ULONGLONG wanted = ULONGLONG{request->sr_num_sec} * info.di_bytes_per_sect + kReadAhead;
        const ULONGLONG left = disk->viewBase + disk->size - position;
        kernel::PrefetchView(position, static_cast<size_t>(std::min(wanted, left)));
    }
    for (DWORD i = 0; i < request->sr_num_sg; ++i) {
        const SG_BUF& buffer = request->sr_sglist[i];
        if (buffer.sb_len % 16 != 0) {
            request->sr_status = ERROR_ACCESS_DENIED;
            return;
        }
        BYTE* mapped = static_cast<BYTE*>(MapCallerPtr(buffer.sb_buf, buffer.sb_len));
        if (buffer.sb_buf == nullptr || mapped == nullptr) {
            request->sr_status = ERROR_ACCESS_DENIED;
            return;
        }
        const DWORD error = IsReadCode(code) ? ReadBuffer(disk, position, mapped, buffer.sb_len)
                                             : WriteBuffer(disk, position, mapped, buffer.sb_len);
        if (error != ERROR_SUCCESS) {
            request->sr_status = error;
            return;
        }
        position += buffer.sb_len;
    }
    request->sr_status = ERROR_SUCCESS;
}

namespace {

// The handlers of the control codes: ERROR_SUCCESS, or the error the control fails with.

// Copies the disk description into the caller's buffer: the old-style code answers in its in buffer.
DWORD AnswerDiskInfo(ContainerDisk* disk, PBYTE buffer, DWORD size) {
    if (buffer == nullptr || size != sizeof(DISK_INFO))
        return ERROR_INVALID_PARAMETER;
    const DISK_INFO info = DiskInfoOf(disk);
    std::memcpy(buffer, &info, sizeof(DISK_INFO));
    return ERROR_SUCCESS;
}

DWORD ReplaceDiskInfo(ContainerDisk* disk, PBYTE in, DWORD inSize) {
    if (in == nullptr || inSize != sizeof(DISK_INFO))
        return ERROR_INVALID_PARAMETER;
    kernel::CriticalSectionLock held(disk->lock);
    std::memcpy(&disk->diskInfo, in, sizeof(DISK_INFO));
    return ERROR_SUCCESS;
}

// A read or write: the request and its buffer list must lie inside the in buffer.
DWORD Transfer(ContainerDisk* disk, DWORD code, PBYTE in, DWORD inSize) {
    auto* request = reinterpret_cast<SG_REQ*>(in);
    if (request == nullptr || inSize < offsetof(SG_REQ, sr_sglist))
        return ERROR_INVALID_PARAMETER;
    if (inSize < offsetof(SG_REQ, sr_sglist) + ULONGLONG{sizeof(SG_BUF)} * request->sr_num_sg)
        return ERROR_INVALID_PARAMETER;
    TransferSectors(disk, code, request);
    return request->sr_status;
}

DWORD AcceptInitialized(PBYTE in) {
    return in == nullptr ? static_cast<DWORD>(ERROR_INVALID_PARAMETER) : static_cast<DWORD>(ERROR_SUCCESS);
}

// What the mapped file holds goes to its storage.
DWORD FlushCache(ContainerDisk* disk) {
    return disk->mapping.Flush() ? static_cast<DWORD>(ERROR_SUCCESS) : GetLastError();
}

DWORD AnswerName(PBYTE out, DWORD outSize) {
    if (out == nullptr || outSize < sizeof kDiskName)
        return ERROR_INVALID_PARAMETER;
    std::memcpy(out, kDiskName, sizeof kDiskName);
    return ERROR_SUCCESS;
}

DWORD DescribeDevice(PBYTE in, DWORD inSize) {
    if (in == nullptr || inSize != sizeof(STORAGEDEVICEINFO))
        return ERROR_INVALID_PARAMETER;
    auto* info = reinterpret_cast<STORAGEDEVICEINFO*>(in);
    CopyStringW(info->szProfile, PROFILENAMESIZE, kProfileName);
    info->dwDeviceClass = STORAGE_DEVICE_CLASS_BLOCK;
    info->dwDeviceType = STORAGE_DEVICE_TYPE_REMOVABLE_MEDIA;
    info->dwDeviceFlags = STORAGE_DEVICE_FLAG_READWRITE;
    return ERROR_SUCCESS;
}

// in: 32-bit sector numbers; out: one pointer-sized address per sector, all ones for a sector outside the
// disk or the file.
DWORD AnswerSectorAddresses(ContainerDisk* disk, PBYTE in, DWORD inSize, PBYTE out, DWORD outSize) {
    if (in == nullptr || out == nullptr || inSize % sizeof(DWORD) != 0 ||
        ULONGLONG{outSize} != ULONGLONG{inSize} / sizeof(DWORD) * sizeof(ULONG_PTR))
        return ERROR_INVALID_PARAMETER;
    DWORD count = inSize / sizeof(DWORD);
    const DISK_INFO info = DiskInfoOf(disk);
    for (DWORD i = 0; i < count; ++i) {
        DWORD sector;
        std::memcpy(&sector, in + i * sizeof(DWORD), sizeof sector);
        ULONGLONG offset = ULONGLONG{sector} * info.di_bytes_per_sect;
        ULONG_PTR address = ~ULONG_PTR{0};
        if (sector < info.di_total_sectors && offset < disk->size)
            address = reinterpret_cast<ULONG_PTR>(disk->viewBase + offset);
        std::memcpy(out + i * sizeof(ULONG_PTR), &address, sizeof address);
    }
    return ERROR_SUCCESS;
}

DWORD RunControl(ContainerDisk* disk, DWORD code, PBYTE in, DWORD inSize, PBYTE out, DWORD outSize) {
    switch (code) {
    case DISK_IOCTL_GETINFO:
        return AnswerDiskInfo(disk, in, inSize);
    case IOCTL_DISK_GETINFO:
        return AnswerDiskInfo(disk, out, outSize);
    case DISK_IOCTL_SETINFO:
    case IOCTL_DISK_SETINFO:
        return ReplaceDiskInfo(disk, in, inSize);
    case DISK_IOCTL_READ:
    case IOCTL_DISK_READ:
    case DISK_IOCTL_WRITE:
    case IOCTL_DISK_WRITE:
        return Transfer(disk, code, in, inSize);
    case DISK_IOCTL_INITIALIZED:
        return AcceptInitialized(in);
    case DISK_IOCTL_FORMAT_MEDIA:
    case IOCTL_DISK_FORMAT_MEDIA:
        return ERROR_SUCCESS;
    case IOCTL_DISK_FLUSH_CACHE:
        return FlushCache(disk);
    case DISK_IOCTL_GETNAME:
    case IOCTL_DISK_GETNAME:
        return AnswerName(out, outSize);
    case IOCTL_DISK_DEVICE_INFO:
        return DescribeDevice(in, inSize);
    case IOCTL_DISK_GET_SECTOR_ADDR:
        return AnswerSectorAddresses(disk, in, inSize, out, outSize);
    default:
        return ERROR_INVALID_PARAMETER;
    }
}

} // namespace

BOOL FRV_IOControl(DWORD_PTR openContext, DWORD code, PBYTE in, DWORD inSize, PBYTE out, DWORD outSize,
                   PDWORD /*actualOut*/) {
    if (!CallerMayControl()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    auto* disk = reinterpret_cast<ContainerDisk*>(openContext);
    const DWORD error = disk == nullptr ? static_cast<DWORD>(ERROR_INVALID_PARAMETER)
                                        : RunControl(disk, code, in, inSize, out, outSize);
    SetLastError(error);
    return error == ERROR_SUCCESS;
}
