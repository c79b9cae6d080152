// The resize road of Container_Dlg: the container's files are copied into a new container of the new size,
// which then takes the old one's place.
#include "ContainerDlg.h"

#include <vector>

#include "ContainerLimits.h"
#include "ContainerTexts.h"
#include "ContainerTrailer.h"
#include "MessageBox.h"
#include "MountFolder.h"
#include "ProgramSkin.h"
#include "crt/Crt.h"
#include "devices/DeviceManager.h"
#include "kernel/Kernel.h"
#include "kernel/Scoped.h"

namespace {

// Suffixes of the files a resize works with beside the container: the new one, and the old one while
// they are swapped.
constexpr WCHAR kResizedSuffix[] = u".new";
constexpr WCHAR kReplacedSuffix[] = u".old";
constexpr int kSuffixLength = 4;

// Opens a container to copy files from or to, mounted at a folder of the root that is free; the handle,
// or NULL with the status and error of the activation.
struct Mount {
    HANDLE device = nullptr;
    CString folder; // "\Resize source1"
    int32_t status = MOUNT_OK;
    DWORD error = 0;
};

CString FreeFolder(LPCWSTR base) {
    for (int n = 1; n < 100; ++n) {
        CString folder;
        folder.Format(u"\\%s%d", base, n);
        if (!PathExists(folder))
            return folder;
    }
    return CString();
}

Mount MountAt(CONTAINER_PARAMS record, LPCWSTR base) {
    Mount mount;
    mount.folder = FreeFolder(base);
    if (mount.folder.IsEmpty()) {
        mount.status = MOUNT_OPEN_FAILED;
        mount.error = ERROR_ALREADY_EXISTS;
        return mount;
    }
    CopyStringW(record.folderName, kContainerTextUnits, static_cast<LPCWSTR>(mount.folder) + 1);
    record.status = MOUNT_OK;
    mount.device = ActivateDeviceEx(kDriverKey, nullptr, 0, &record);
    mount.error = GetLastError();
    mount.status = record.status;
    if (mount.device != nullptr && !PathExists(mount.folder)) {
        // The disk was taken but no volume came up under the folder.
        DeactivateDevice(mount.device);
        mount.device = nullptr;
        mount.status = MOUNT_OPEN_FAILED;
        mount.error = ERROR_PATH_NOT_FOUND;
    }
    return mount;
}

// The bytes of every file under a folder.
uint64_t TreeBytes(const CString& folder) {
    uint64_t total = 0;
    WIN32_FIND_DATAW data{};
    const kernel::ScopedFind search(FindFirstFileW(folder + u"\\*", &data));
    if (!search.IsOpen())
        return 0;
    do {
        const CString name = data.cFileName;
        if (name == u"." || name == u"..")
            continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            total += TreeBytes(folder + u"\\" + name);
        else
            total += (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    } while (FindNextFileW(search.Get(), &data));
    return total;
}

bool CopyOneFile(const CString& from, const CString& to) {
    const kernel::ScopedHandle source(
        CreateFileW(from, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!source.IsOpen())
        return false;
    const kernel::ScopedHandle target(CreateFileW(to, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    if (!target.IsOpen())
        return false;
    std::vector<uint8_t> buffer(64 * 1024);
    FILETIME created{};
    FILETIME accessed{};
    FILETIME written{};
    bool ok = GetFileTime(source.Get(), &created, &accessed, &written);
    while (ok) {
        DWORD read = 0;
        DWORD done = 0;
        if (!ReadFile(source.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
            ok = false;
            break;
        }
        if (read == 0)
            break;
        if (!WriteFile(target.Get(), buffer.data(), read, &done, nullptr) || done != read) {
            if (GetLastError() == 0)
                SetLastError(ERROR_DISK_FULL);
            ok = false;
            break;
        }
    }
    // The copy keeps the original's times (the last write after the writes made it).
    if (ok)
        ok = SetFileTime(target.Get(), &created, &accessed, &written);
    if (ok)
        SetLastError(0);
    return ok;
}

// Copies the files and folders under one folder into another, with their attributes and the files' times
// (the platform has no call that sets a folder's times); false with the last error of the first failure.
bool CopyTree(const CString& from, const CString& to) {
    WIN32_FIND_DATAW data{};
    const kernel::ScopedFind search(FindFirstFileW(from + u"\\*", &data));
    if (!search.IsOpen())
        return GetLastError() == ERROR_NO_MORE_FILES || GetLastError() == ERROR_FILE_NOT_FOUND;
    bool ok = true;
    do {
        const CString name = data.cFileName;
        if (name == u"." || name == u"..")
            continue;
        const CString source = from + u"\\" + name;
        const CString target = to + u"\\" + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ok = CreateDirectoryW(target, nullptr) && CopyTree(source, target);
        else
            ok = CopyOneFile(source, target);
        // A copy is made with the archive bit: the original's bits replace whatever the copy got.
        const DWORD kept =
            FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
        const DWORD attributes = data.dwFileAttributes & kept;
        if (ok)
            ok = SetFileAttributesW(target, attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL);
    } while (ok && FindNextFileW(search.Get(), &data));
    const DWORD error = GetLastError();
    if (ok && error != ERROR_NO_MORE_FILES)
        ok = false;
    SetLastError(ok ? 0 : error);
    return ok;
}

// Why a container cannot be resized to newSize bytes, empty when it can.
CString ResizeRefusal(uint64_t newSize, const CString& path) {
    if (newSize < kMinKb * kKb)
        return kTextTooSmall;
    if (newSize > kMaxKb * kKb)
        return kTextTooBig;
    // The new container is built beside the old one before they are swapped.
    uint64_t freeBytes = 0;
    if (StoreFreeBytes(&freeBytes) && newSize > freeBytes)
        return NotEnoughMemoryText(freeBytes);
    if (path.GetLength() + kSuffixLength > kMaxText)
        return kTextPathTooLong;
    return CString();
}

} // namespace

void Container_Dlg::Resize() {
    const uint64_t newSize = SizeInBytes(static_cast<uint64_t>(m_sizeCount), m_sizeUnit);
    m_sizeCount = static_cast<int64_t>(newSize);
    m_folder = FieldText(m_record.folderName);
    if (newSize == m_record.size)
        return;
    const Rewrite rewrite = ResizeContainer(newSize);
    if (rewrite == Rewrite::Refused) {
        m_record.status = -1;
        return;
    }
    RemountAfterRewrite(rewrite, kTextResized);
}

Container_Dlg::Rewrite Container_Dlg::ResizeContainer(uint64_t newSize) {
    const CString path = FieldText(m_record.containerPath);
    const CString refusal = ResizeRefusal(newSize, path);
    if (!refusal.IsEmpty()) {
        Refuse(refusal);
        return Rewrite::Refused;
    }
    if (!UnmountForRewrite())
        return Rewrite::Refused;

    ShowWaitCursor();
    CONTAINER_PARAMS sourceRecord = m_record;
    sourceRecord.size = 0;
    Mount source = MountAt(sourceRecord, u"Resize source");
    if (source.device == nullptr) {
        ReportActivation(source.status, source.error);
        return Rewrite::Failed;
    }
    const CString resizedPath = path + kResizedSuffix;
    CONTAINER_PARAMS resizedRecord = m_record;
    CopyStringW(resizedRecord.containerPath, kContainerTextUnits, resizedPath);
    resizedRecord.size = static_cast<uint32_t>(newSize);
    Mount resized = MountAt(resizedRecord, u"Resize target");
    if (resized.device == nullptr) {
        DeactivateDevice(source.device);
        DeleteFileW(resizedPath);
        ReportActivation(resized.status == MOUNT_OPEN_FAILED ? MOUNT_CREATE_FAILED : resized.status,
                         resized.error);
        return Rewrite::Failed;
    }

    // The files must fit the new volume; the copy itself can still run out of clusters.
    ULARGE_INTEGER available{};
    bool fits = GetDiskFreeSpaceExW(resized.folder, &available, nullptr, nullptr) &&
                TreeBytes(source.folder) <= available.QuadPart;
    bool copied = fits && CopyTree(source.folder, resized.folder);
    DWORD error = GetLastError();
    if (!fits || error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
        fits = false;
    const bool released = DeactivateDevice(resized.device);
    if (copied && !released)
        error = GetLastError();
    DeactivateDevice(source.device);
    if (!copied || !released) {
        DeleteFileW(resizedPath);
        ShowArrowCursor();
        if (!fits)
            ShowText(this, kTextFilesDoNotFit);
        else
            ShowError(kBoxWriteFailed, error);
        return Rewrite::Failed;
    }

    // The new container gets the trailer of a new one under the same password and folder name, then
    // takes the old one's place; the old file goes only once the new one is in place.
    resizedRecord.size = 0;
    const CString replacedPath = path + kReplacedSuffix;
    bool swapped = WriteNewTrailer(resizedRecord) && MoveFileW(path, replacedPath);
    if (swapped && !MoveFileW(resizedPath, path)) {
        error = GetLastError();
        MoveFileW(replacedPath, path);
        SetLastError(error);
        swapped = false;
    }
    if (!swapped) {
        error = GetLastError();
        DeleteFileW(resizedPath);
        ShowError(kBoxWriteFailed, error);
        return Rewrite::Failed;
    }
    DeleteFileW(replacedPath);
    return Rewrite::Done;
}
