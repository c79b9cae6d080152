#include "MountFolder.h"

#include <algorithm>
#include <string_view>

#include "ContainerFormat.h"
#include "ProgramSkin.h"
#include "crt/WideString.h"
#include "devices/DeviceManager.h"
#include "kernel/Kernel.h"

namespace {

// The name the driver gives its disk, which the storage manager mounts a volume without a folder name at.
constexpr WCHAR kDiskName[] = u"Encrypted Folder";
// How long a new container's first mount is waited for while host programs hold its folder, and the pause
// between two tries.
constexpr DWORD kReleaseWait = 30000;
constexpr DWORD kReleaseRetry = 1000;

bool IsRefusedCharacter(WCHAR c) {
    return c < 0x20 || std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos;
}

} // namespace

bool IsFolderName(const CString& name) {
    const std::u16string_view text(name, static_cast<size_t>(name.GetLength()));
    if (text.empty() || text.size() > kLongestFolderName)
        return false;
    if (text.find_first_not_of(u". ") == std::u16string_view::npos)
        return false;
    return std::none_of(text.begin(), text.end(), IsRefusedCharacter);
}

CMountFolderProbe::CMountFolderProbe(const char16_t* folderName)
    : m_name(folderName, static_cast<int>(wcsnlen(folderName, kContainerTextUnits))) {
    if (m_name.IsEmpty())
        m_name = kDiskName;
    for (int number = 1; number <= kNames; ++number)
        m_taken[static_cast<size_t>(number - 1)] = PathExists(Candidate(number));
}

CString CMountFolderProbe::Candidate(int number) const {
    CString folder = CString(u"\\") + m_name;
    if (number > 1) {
        CString digits;
        digits.Format(u"%d", number);
        folder += digits;
    }
    return folder;
}

CString CMountFolderProbe::MountedFolder() const {
    for (int number = 1; number <= kNames; ++number)
        if (!m_taken[static_cast<size_t>(number - 1)] && PathExists(Candidate(number)))
            return Candidate(number);
    return Candidate(1);
}

bool ReleaseHeldMount(HANDLE device) {
    ShowWaitCursor();
    const DWORD start = GetTickCount();
    bool released = false;
    for (;;) {
        if (DeactivateDevice(device)) {
            released = true;
            break;
        }
        const DWORD error = GetLastError();
        // A device that is no longer active was let go already.
        released = error == ERROR_INVALID_HANDLE;
        if (released || error != ERROR_BUSY || GetTickCount() - start >= kReleaseWait)
            break;
        Sleep(kReleaseRetry);
    }
    ShowArrowCursor();
    return released;
}
