#pragma once
// The server behind a FolderExport: the FUSE session over the kernel's volume interface, its open files
// and folders, and its mount. The FUSE operations and the mount's life are written in two files; this is
// what they share.

#define FUSE_USE_VERSION 314
#include <fuse.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

#include "FolderExport.h"
#include "FolderExportCache.h"

namespace devices {

class FolderExport::Server {
public:
    using PathComponents = kernel::PathComponents;
    using VolumeEntry = kernel::VolumeEntry;

    Server(std::filesystem::path host, const std::u16string& deviceFolder,
           std::shared_ptr<kernel::Volume> volume)
        : m_host(std::move(host)), m_folderUnits(deviceFolder.size()), m_volume(std::move(volume)) {}
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool Mount(bool readOnly, std::string* whyNot);
    ExportStop Stop(DWORD patience);
    // Lets a session that is still busy run on to the end of the process.
    void Abandon() {
        if (m_loop.joinable())
            m_loop.detach();
    }

    const std::filesystem::path& Host() const { return m_host; }
    const std::shared_ptr<HostCaches>& Caches() const { return m_caches; }
    size_t OpenFiles() {
        std::lock_guard guard(m_filesLock);
        return m_files.size();
    }

    // The callbacks that libfuse calls, each into the server of its session.
    static fuse_operations Operations();

    void FolderOpened() {
        std::lock_guard guard(m_foldersLock);
        ++m_openFolders;
    }
    void FolderReleased() {
        std::lock_guard guard(m_foldersLock);
        if (m_openFolders > 0 && --m_openFolders == 0)
            m_foldersReleased.notify_all();
    }
    // The callbacks; each returns 0 (or a count) or a negated errno value.
    int GetAttr(const char* path, struct stat* st);
    int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill);
    int MakeDirectory(const char* path);
    int Unlink(const char* path);
    int RemoveDirectory(const char* path);
    int Rename(const char* from, const char* to, unsigned int flags);
    int Chmod(const char* path, mode_t mode);
    int Chown(uid_t uid, gid_t gid) const;
    int Truncate(const char* path, off_t size, fuse_file_info* info);
    int Open(const char* path, fuse_file_info* info, bool create);
    int Read(fuse_file_info* info, char* buffer, size_t size, off_t offset);
    int Write(fuse_file_info* info, const char* buffer, size_t size, off_t offset);
    int StatFs(struct statvfs* st);
    int Release(fuse_file_info* info);
    int Fsync(fuse_file_info* info);
    int SyncVolume();
    int SetXattr(const char* path, const char* name, const char* value, size_t size);
    int GetXattr(const char* path, const char* name, char* value, size_t size);
    int ListXattr(const char* path, char* list, size_t size);
    int RemoveXattr(const char* path, const char* name);
    int Access(const char* path, int mask);
    int Utimens(const char* path, const timespec times[2], fuse_file_info* info);

private:
    // A file the host holds open; the volume's calls on one file are serialised. Every open through the
    // folder yields the file's name (VolumeOpen::yieldsName), so the host may delete or rename a file it
    // holds open, as on Linux, while an open by the device's own programs still refuses that.
    struct OpenFile {
        std::mutex lock;
        std::unique_ptr<kernel::VolumeFile> file;
        bool writes = false;
        std::string ownPath; // opened by another name for writing: the entry's own path
    };

    // A file removed while the host held it open. libfuse keeps such a file under a name of its own
    // (".fuse_hidden" and 16 hex digits) until its last release, and asks for it by that name (fstat, and
    // the delete after the last release). The folder has no entry of that name: the file's entry is gone
    // from the volume at once, and this open keeps the file's data, and answers for it, until libfuse
    // deletes the name.
    struct HiddenFile {
        VolumeEntry entry; // as the file was listed before it went
        std::unique_ptr<kernel::VolumeFile> file;
    };

    // What a call answers for a host name that the device cannot hold: it refuses the name (EINVAL), or,
    // when it only looks for an entry, finds nothing of that name (ENOENT).
    enum class BadName { Refused, NamesNothing };
    // Runs call(components) on the device names of a FUSE path, or answers the negated errno of a path
    // that has none. A call that does not act on the root answers atRoot there; kActsOnRoot lets it on.
    static constexpr std::optional<int> kActsOnRoot{};
    template <typename Call>
    int OnPath(const char* path, BadName badName, std::optional<int> atRoot, Call call) const;
    // A call of the volume on the entry at path; the root is no entry it may act on.
    DWORD Lookup(const PathComponents& path, VolumeEntry* entry) const;
    void Fill(const VolumeEntry& entry, struct stat* st) const;
    void FillRoot(struct stat* st);
    int Replace(const PathComponents& source, const PathComponents& target);
    // Unlink and RemoveDirectory: the entry at path goes, and the kernel forgets its own name too.
    int RemoveEntry(const char* path, int errnoAtRoot,
                    DWORD (kernel::Volume::*remove)(const PathComponents&));
    // Deletes a file or removes a folder for the host, whatever its read-only attribute.
    DWORD Remove(const PathComponents& path, DWORD (kernel::Volume::*remove)(const PathComponents&));
    // Takes the file at source out of its folder for the open files the host holds, under libfuse's hidden
    // name (see HiddenFile).
    int Hide(const PathComponents& source, const std::string& hiddenName);
    // The name of a FUSE path's last component when it is one of libfuse's hidden names, else empty.
    static std::string HiddenName(const char* path);
    // Runs call(file) on the volume's file of a file the host holds open, under its lock.
    template <typename Call>
    int OnOpenFile(fuse_file_info* info, Call call);
    DWORD OnFileForWriting(const PathComponents& path, fuse_file_info* info,
                           DWORD (*call)(kernel::VolumeFile&, const void*), const void* argument);
    static OpenFile* FileOf(fuse_file_info* info) { return reinterpret_cast<OpenFile*>(info->fh); }
    void AwaitFolderReleases();
    bool TryUnmount();
    // After a change through another name than the entry's own path: the kernel forgets what it holds of
    // that path.
    void ChangedBy(const char* path, const PathComponents& components);
    void Finish();

    std::filesystem::path m_host;
    size_t m_folderUnits; // the mount folder's device path, counted against MAX_PATH
    std::shared_ptr<kernel::Volume> m_volume;
    std::shared_ptr<HostCaches> m_caches;
    uid_t m_uid = ::getuid(); // the owner of every entry
    gid_t m_gid = ::getgid();
    std::atomic<unsigned> m_asideCounter{0};

    std::mutex m_rootTimesLock;
    FILETIME m_rootTimes[2]{}; // access and write times of the root, which has no entry to keep them

    std::mutex m_filesLock;
    std::unordered_map<OpenFile*, std::unique_ptr<OpenFile>> m_files;
    std::unordered_map<std::string, HiddenFile> m_hidden; // by hidden name

    std::mutex m_foldersLock;
    std::condition_variable m_foldersReleased;
    unsigned m_openFolders = 0;

    fuse* m_fuse = nullptr;
    std::thread m_loop;
    std::atomic<bool> m_loopEnded{false};
    bool m_mounted = false;
};

} // namespace devices
