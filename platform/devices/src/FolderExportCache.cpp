// Telling the kernel what to forget of a shared folder, and the volume that reports the mounting
// process's own changes.

#define FUSE_USE_VERSION 314
#include "FolderExportCache.h"

#include <fuse.h>
#include <fuse_lowlevel.h>
#include <sys/stat.h>

#include <thread>

#include "FolderExportWire.h"
#include "crt/Utf8.h"
#include "kernel/Errors.h"
#include "kernel/Files.h"

namespace devices {
namespace {

// "/a/b" as its folder ("/a", "" for the root) and its name ("b").
std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    return {path.substr(0, slash), path.substr(slash + 1)};
}

} // namespace

bool HostCaches::Attach(fuse* session) {
    static const fuse_custom_io kIo = [] {
        fuse_custom_io io{};
        io.read = ReadRequest;
        io.writev = WriteReply;
        return io;
    }();
    fuse_session* lowLevel = fuse_get_session(session);
    if (fuse_session_custom_io(lowLevel, &kIo, fuse_session_fd(lowLevel)) != 0)
        return false;
    std::unique_lock guard(m_lock);
    m_session = session;
    return true;
}

void HostCaches::Detach() {
    std::unique_lock guard(m_lock);
    m_session = nullptr;
}

std::string HostCaches::OwnPath(const kernel::PathComponents& path) const {
    std::string own;
    kernel::PathComponents prefix;
    for (const std::u16string& name : path) {
        prefix.push_back(name);
        kernel::VolumeEntry entry;
        if (m_volume->GetEntry(prefix, &entry) != ERROR_SUCCESS)
            return {};
        std::optional<std::string> ownName = crt::ToUtf8Exact(entry.name);
        if (!ownName)
            return {};
        own += '/';
        own += *ownName;
    }
    return own;
}

void HostCaches::Changed(const std::string& ownPath) {
    std::shared_lock guard(m_lock);
    if (m_session != nullptr && !ownPath.empty())
        fuse_invalidate_path(m_session, ownPath.c_str()); // ENOENT: the kernel holds nothing of it
}

void HostCaches::Gone(const std::string& ownPath) {
    std::shared_lock guard(m_lock);
    if (m_session == nullptr || ownPath.empty())
        return;
    fuse_invalidate_path(m_session, ownPath.c_str());
    const auto [folder, name] = SplitPath(ownPath);
    fuse_ino_t parent = FUSE_ROOT_ID;
    if (!folder.empty()) {
        // A folder the session does not know holds no names in the kernel.
        if (fuse_invalidate_path(m_session, folder.c_str()) != 0)
            return;
        // The session numbers the kernel's inodes itself, and reports those numbers as st_ino.
        struct stat st {};
        if (::lstat((m_host.string() + folder).c_str(), &st) != 0)
            return;
        parent = st.st_ino;
    }
    fuse_lowlevel_notify_inval_entry(fuse_get_session(m_session), parent, name.c_str(), name.size());
}

void HostCaches::GoneLater(const std::string& ownPath) {
    if (ownPath.empty())
        return;
    try {
        std::thread([caches = shared_from_this(), ownPath] { caches->Gone(ownPath); }).detach();
    } catch (...) {
        // No thread: the name stays until its time in the kernel runs out.
    }
}

void HostCaches::Appeared(const std::string& ownPath) {
    const std::string folder = SplitPath(ownPath).first;
    Changed(folder.empty() ? "/" : folder);
}

// --- The mounting process's volume ----------------------------------------------------------------------

namespace {

// A file the mounting process opened; its writes are told by the file's own path at the open.
class HostCacheFile final : public kernel::VolumeFile {
public:
    HostCacheFile(std::unique_ptr<kernel::VolumeFile> file, std::shared_ptr<HostCaches> caches,
                  std::string ownPath)
        : m_file(std::move(file)), m_caches(std::move(caches)), m_ownPath(std::move(ownPath)) {}

    DWORD Read(ULONGLONG offset, void* buffer, DWORD count, DWORD* done) override {
        return m_file->Read(offset, buffer, count, done);
    }
    DWORD Write(ULONGLONG offset, const void* buffer, DWORD count, DWORD* done) override {
        return Told(m_file->Write(offset, buffer, count, done), *done != 0);
    }
    DWORD GetSize(ULONGLONG* size) override { return m_file->GetSize(size); }
    DWORD SetSize(ULONGLONG size) override { return Told(m_file->SetSize(size), false); }
    DWORD Flush() override { return m_file->Flush(); }
    DWORD GetTimes(FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) override {
        return m_file->GetTimes(creation, lastAccess, lastWrite);
    }
    DWORD SetTimes(const FILETIME* creation, const FILETIME* lastAccess, const FILETIME* lastWrite) override {
        return Told(m_file->SetTimes(creation, lastAccess, lastWrite), false);
    }
    int HostDescriptor() const override { return m_file->HostDescriptor(); }

private:
    DWORD Told(DWORD error, bool partly) {
        if (error == ERROR_SUCCESS || partly)
            m_caches->Changed(m_ownPath);
        return error;
    }

    std::unique_ptr<kernel::VolumeFile> m_file;
    std::shared_ptr<HostCaches> m_caches;
    std::string m_ownPath;
};

} // namespace

void HostCacheVolume::Attach(std::shared_ptr<HostCaches> caches) {
    std::lock_guard guard(m_lock);
    m_caches = std::move(caches);
}

std::shared_ptr<HostCaches> HostCacheVolume::Caches() {
    std::lock_guard guard(m_lock);
    return m_caches;
}

DWORD HostCacheVolume::Open(const kernel::PathComponents& path, const kernel::VolumeOpen& request,
                            std::unique_ptr<kernel::VolumeFile>* file, bool* existed) {
    const DWORD error = m_volume->Open(path, request, file, existed);
    std::shared_ptr<HostCaches> caches = Caches();
    if (error != ERROR_SUCCESS || !caches || (request.access & GENERIC_WRITE) == 0)
        return error;
    std::string own = caches->OwnPath(path);
    // Created or emptied by the open.
    if (!*existed)
        caches->Appeared(own);
    else if (request.disposition == CREATE_ALWAYS || request.disposition == TRUNCATE_EXISTING)
        caches->Changed(own);
    *file = std::make_unique<HostCacheFile>(std::move(*file), std::move(caches), std::move(own));
    return error;
}

template <typename Call>
DWORD HostCacheVolume::Removing(const kernel::PathComponents& path, Call call) {
    std::shared_ptr<HostCaches> caches = Caches();
    const std::string own = caches ? caches->OwnPath(path) : std::string();
    const DWORD error = call();
    if (error == ERROR_SUCCESS && caches)
        caches->Gone(own);
    return error;
}

DWORD HostCacheVolume::Delete(const kernel::PathComponents& path) {
    return Removing(path, [&] { return m_volume->Delete(path); });
}

DWORD HostCacheVolume::RemoveDirectory(const kernel::PathComponents& path) {
    return Removing(path, [&] { return m_volume->RemoveDirectory(path); });
}

DWORD HostCacheVolume::Move(const kernel::PathComponents& from, const kernel::PathComponents& to) {
    const DWORD error = Removing(from, [&] { return m_volume->Move(from, to); });
    if (error == ERROR_SUCCESS)
        if (std::shared_ptr<HostCaches> caches = Caches())
            caches->Appeared(caches->OwnPath(to));
    return error;
}

DWORD HostCacheVolume::CreateDirectory(const kernel::PathComponents& path) {
    const DWORD error = m_volume->CreateDirectory(path);
    if (error == ERROR_SUCCESS)
        if (std::shared_ptr<HostCaches> caches = Caches())
            caches->Appeared(caches->OwnPath(path));
    return error;
}

DWORD HostCacheVolume::SetAttributes(const kernel::PathComponents& path, DWORD attributes) {
    return Changing(path, m_volume->SetAttributes(path, attributes));
}

DWORD HostCacheVolume::SetTimes(const kernel::PathComponents& path, const FILETIME* creation,
                                const FILETIME* lastAccess, const FILETIME* lastWrite) {
    return Changing(path, m_volume->SetTimes(path, creation, lastAccess, lastWrite));
}

DWORD HostCacheVolume::Changing(const kernel::PathComponents& path, DWORD error) {
    if (error == ERROR_SUCCESS)
        if (std::shared_ptr<HostCaches> caches = Caches())
            caches->Changed(caches->OwnPath(path));
    return error;
}

} // namespace devices
