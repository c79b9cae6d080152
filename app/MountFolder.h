#pragma once
// Where the storage manager mounts a container's volume: at "\" + the folder name the driver hands it, or,
// when that name is taken, at the first free one of "\name2" to "\name99". A probe made just before an
// activation notes which of those names are taken; after it, the mount is the first one that was free
// then and is there now.

#include <array>

#include "classlib/String.h"
#include "crt/Types.h"

// The block driver's key, which every activation of a container names.
inline constexpr WCHAR kDriverKey[] = u"Drivers\\Builtin\\Ferrovane";

// Whether a folder name can be a folder of the root at all, as the FAT file system takes names: 1 to 255
// units, not dots and blanks alone, and none of \ / : * ? " < > | or a control character. A name that
// fails can never come up as a mount, wherever the container is mounted.
bool IsFolderName(const CString& name);
inline constexpr int kLongestFolderName = 255;

class CMountFolderProbe {
public:
    // The folder name of the record to be activated; an empty one stands for the disk's own name, which
    // the storage manager takes then.
    explicit CMountFolderProbe(const char16_t* folderName);

    // The folder the activation's volume came up at; "\" + the name when none of the free names appeared.
    CString MountedFolder() const;

private:
    static constexpr int kNames = 99;
    CString Candidate(int number) const;

    CString m_name;
    std::array<bool, kNames> m_taken{};
};

// Lets go of a mount whose folder host programs may hold: while they do, the platform answers ERROR_BUSY and
// the release is tried again for up to 30 s, under the wait cursor. True once the device is no longer
// active (also when it had been let go already), false when it stays mounted.
bool ReleaseHeldMount(HANDLE device);
