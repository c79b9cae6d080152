#include "StorageProfile.h"

#include "kernel/Errors.h"
#include "kernel/Registry.h"
#include "kernel/Scoped.h"

namespace devices {
namespace {

constexpr WCHAR kProfilesKey[] = u"System\\StorageManager\\Profiles\\";

void ReadString(HKEY key, const WCHAR* name, std::u16string* value) {
    WCHAR buffer[MAX_PATH + 1] = {};
    DWORD type = 0;
    DWORD size = MAX_PATH * sizeof(WCHAR);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return;
    // The stored text need not end in a terminator; the buffer has one unit to spare.
    buffer[size / sizeof(WCHAR)] = 0;
    *value = buffer;
}

void ReadDword(HKEY key, const WCHAR* name, DWORD* value) {
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof data;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) == ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof data)
        *value = data;
}

void ReadFlag(HKEY key, const WCHAR* name, bool* value) {
    DWORD data = *value ? 1 : 0;
    ReadDword(key, name, &data);
    *value = data != 0;
}

} // namespace

StorageProfile ReadStorageProfile(const std::u16string& name) {
    StorageProfile profile;
    if (name.empty())
        return profile;
    kernel::ScopedRegistryKey key;
    const std::u16string path = kProfilesKey + name;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, 0, key.Receive()) != ERROR_SUCCESS)
        return profile;
    ReadString(key.Get(), u"Folder", &profile.folder);
    ReadFlag(key.Get(), u"AutoMount", &profile.autoMount);
    ReadFlag(key.Get(), u"AutoPart", &profile.autoPart);
    ReadFlag(key.Get(), u"AutoFormat", &profile.autoFormat);
    ReadString(key.Get(), u"PartitionDriver", &profile.partitionDriver);
    ReadString(key.Get(), u"DefaultFileSystem", &profile.defaultFileSystem);
    ReadDword(key.Get(), u"MountFlags", &profile.mountFlags);
    return profile;
}

} // namespace devices
