#pragma once
// The kernel keeps what it learns of a shared folder (names for a while, attributes, file data); whatever
// changes the volume other than through the folder tells it exactly what it must forget. The changes
// behind its back are the calls of the process that mounted the volume, through the kernel's mount table:
// HostCacheVolume stands in that table for the volume and reports each of them to the folder's HostCaches.
// The kernel keeps a name only when it is the entry's own name, the same for every folder on its path, so
// one name per entry needs forgetting; another name (a short name, another case) is never kept.

#include <filesystem>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "kernel/Volume.h"

struct fuse;

namespace devices {

class HostCaches : public std::enable_shared_from_this<HostCaches> {
public:
    HostCaches(std::filesystem::path host, std::shared_ptr<kernel::Volume> volume)
        : m_host(std::move(host)), m_volume(std::move(volume)) {}

    // Takes the session's traffic with the kernel (see FolderExportWire.h); false when libfuse refuses.
    bool Attach(fuse* session);
    // Before the session is destroyed: nothing more is told.
    void Detach();

    // The host path ("/Sub/Quarterly.txt") of the entry that path names, by its own names; empty when there
    // is no such entry.
    std::string OwnPath(const kernel::PathComponents& path) const;

    // The kernel forgets an entry's attributes and data, after they changed.
    void Changed(const std::string& ownPath);
    // It forgets the entry's name too, after the entry was removed or renamed away.
    void Gone(const std::string& ownPath);
    // As Gone, told from another thread: a call of the session still holds the folder the name is in.
    void GoneLater(const std::string& ownPath);
    // The folder of an entry that appeared.
    void Appeared(const std::string& ownPath);

private:
    std::filesystem::path m_host;
    std::shared_ptr<kernel::Volume> m_volume;
    std::shared_mutex m_lock; // held shared while telling, exclusively to detach
    fuse* m_session = nullptr;
};

// The volume as the mounting process's own file calls reach it; every change it makes is told to the
// caches attached, if any.
class HostCacheVolume final : public kernel::Volume {
public:
    explicit HostCacheVolume(std::shared_ptr<kernel::Volume> volume) : m_volume(std::move(volume)) {}

    void Attach(std::shared_ptr<HostCaches> caches);

    DWORD Open(const kernel::PathComponents& path, const kernel::VolumeOpen& request,
               std::unique_ptr<kernel::VolumeFile>* file, bool* existed) override;
    DWORD Delete(const kernel::PathComponents& path) override;
    DWORD Move(const kernel::PathComponents& from, const kernel::PathComponents& to) override;
    DWORD CreateDirectory(const kernel::PathComponents& path) override;
    DWORD RemoveDirectory(const kernel::PathComponents& path) override;
    DWORD GetAttributes(const kernel::PathComponents& path, DWORD* attributes) override {
        return m_volume->GetAttributes(path, attributes);
    }
    DWORD SetAttributes(const kernel::PathComponents& path, DWORD attributes) override;
    DWORD SetTimes(const kernel::PathComponents& path, const FILETIME* creation, const FILETIME* lastAccess,
                   const FILETIME* lastWrite) override;
    DWORD List(const kernel::PathComponents& folder, std::vector<kernel::VolumeEntry>* entries) override {
        return m_volume->List(folder, entries);
    }
    DWORD GetEntry(const kernel::PathComponents& path, kernel::VolumeEntry* entry) override {
        return m_volume->GetEntry(path, entry);
    }
    DWORD Flush() override { return m_volume->Flush(); }
    DWORD GetFreeSpace(ULONGLONG* freeBytes, ULONGLONG* totalBytes) override {
        return m_volume->GetFreeSpace(freeBytes, totalBytes);
    }
    bool EnforcesSharing() const override { return m_volume->EnforcesSharing(); }

private:
    std::shared_ptr<HostCaches> Caches();
    // An entry's attributes or times were set: on success, the kernel forgets what it holds of them.
    DWORD Changing(const kernel::PathComponents& path, DWORD error);
    // A removal or rename: the entry's own path is taken before the call, told after it succeeded.
    template <typename Call>
    DWORD Removing(const kernel::PathComponents& path, Call call);

    std::shared_ptr<kernel::Volume> m_volume;
    std::mutex m_lock;
    std::shared_ptr<HostCaches> m_caches;
};

} // namespace devices
