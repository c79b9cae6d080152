// The FUSE operations of a shared folder: each callback of the session turned into calls of the volume.

#include "FolderExportServer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "FolderExportNames.h"
#include "FolderExportWire.h"
#include "crt/Utf8.h"
#include "kernel/Errors.h"
#include "kernel/Files.h"
#include "kernel/Time.h"

namespace devices {
namespace {

using kernel::PathComponents;
using kernel::VolumeEntry;

// The extended attributes in which the object store keeps what a host file system has no place for; a
// device process reading the folder as host files finds the volume's own values under these names.
constexpr char kAttributesName[] = "user.ferrovane.attributes";
constexpr char kCreatedName[] = "user.ferrovane.created";
constexpr DWORD kStoredAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// The folder keeps extended attributes of the user namespace only: no access lists, security labels or
// trusted attributes.
bool IsUserAttribute(const char* name) {
    return std::strncmp(name, "user.", 5) == 0;
}

// Catches what may escape a callback (an allocation that failed): nothing crosses into libfuse.
template <typename Call>
int Guarded(Call call) noexcept {
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return -ENOMEM;
    } catch (...) {
        return -EIO;
    }
}

constexpr double kCacheSeconds = 60;

FolderExport::Server& Self() {
    return *static_cast<FolderExport::Server*>(fuse_get_context()->private_data);
}

void* OnInit(fuse_conn_info* connection, fuse_config* config) {
    // The kernel keeps names and attributes; what changes them other than through the folder tells it
    // what to forget (FolderExportCache.h). A missing name is asked for again, as the mounting process
    // may have made it since.
    config->entry_timeout = kCacheSeconds;
    config->negative_timeout = 0;
    config->attr_timeout = kCacheSeconds;
    config->kernel_cache = 0;
    config->auto_cache = 0;
    // A file the host deletes (or renames over) while it holds it open keeps a name in libfuse until its
    // last release, so that fstat and the other calls through its descriptors find it; the name is known
    // to this server only (see HiddenFile), never written to the volume.
    config->hard_remove = 0;
    config->use_ino = 0;
    config->nullpath_ok = 0;
    connection->want &= ~FUSE_CAP_WRITEBACK_CACHE;
    // A write that fills the volume answers the count it placed. The kernel turns such a short count of
    // a direct write submitted asynchronously into EIO; submitted in turn, the writer gets the count and
    // then ENOSPC from its next write, as on a host's FAT mount.
    connection->want &= ~FUSE_CAP_ASYNC_DIO;
    return fuse_get_context()->private_data;
}

} // namespace

fuse_operations FolderExport::Server::Operations() {
    fuse_operations ops{};
    ops.init = OnInit;
    ops.getattr = [](const char* path, struct stat* st, fuse_file_info*) {
        return Guarded([&] { return Self().GetAttr(path, st); });
    };
    ops.readdir = [](const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
                     fuse_readdir_flags) {
        return Guarded([&] { return Self().ReadDir(path, buffer, fill); });
    };
    ops.opendir = [](const char*, fuse_file_info*) {
        Self().FolderOpened();
        return 0;
    };
    ops.releasedir = [](const char*, fuse_file_info*) {
        Self().FolderReleased();
        return 0;
    };
    ops.mkdir = [](const char* path, mode_t) { return Guarded([&] { return Self().MakeDirectory(path); }); };
    ops.unlink = [](const char* path) { return Guarded([&] { return Self().Unlink(path); }); };
    ops.rmdir = [](const char* path) { return Guarded([&] { return Self().RemoveDirectory(path); }); };
    ops.rename = [](const char* from, const char* to, unsigned int flags) {
        return Guarded([&] { return Self().Rename(from, to, flags); });
    };
    ops.chmod = [](const char* path, mode_t mode, fuse_file_info*) {
        return Guarded([&] { return Self().Chmod(path, mode); });
    };
    ops.chown = [](const char*, uid_t uid, gid_t gid, fuse_file_info*) {
        return Guarded([&] { return Self().Chown(uid, gid); });
    };
    ops.truncate = [](const char* path, off_t size, fuse_file_info* info) {
        return Guarded([&] { return Self().Truncate(path, size, info); });
    };
    ops.open = [](const char* path, fuse_file_info* info) {
        return Guarded([&] { return Self().Open(path, info, false); });
    };
    ops.create = [](const char* path, mode_t, fuse_file_info* info) {
        return Guarded([&] { return Self().Open(path, info, true); });
    };
    ops.read = [](const char*, char* buffer, size_t size, off_t offset, fuse_file_info* info) {
        return Guarded([&] { return Self().Read(info, buffer, size, offset); });
    };
    ops.write = [](const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* info) {
        return Guarded([&] { return Self().Write(info, buffer, size, offset); });
    };
    ops.statfs = [](const char*, struct statvfs* st) { return Guarded([&] { return Self().StatFs(st); }); };
    // Every completed write is on the volume already.
    ops.flush = [](const char*, fuse_file_info*) { return 0; };
    ops.release = [](const char*, fuse_file_info* info) {
        return Guarded([&] { return Self().Release(info); });
    };
    ops.fsync = [](const char*, int, fuse_file_info* info) {
        return Guarded([&] { return Self().Fsync(info); });
    };
    ops.fsyncdir = [](const char*, int, fuse_file_info*) {
        return Guarded([&] { return Self().SyncVolume(); });
    };
    ops.setxattr = [](const char* path, const char* name, const char* value, size_t size, int) {
        return Guarded([&] { return Self().SetXattr(path, name, value, size); });
    };
    ops.getxattr = [](const char* path, const char* name, char* value, size_t size) {
        return Guarded([&] { return Self().GetXattr(path, name, value, size); });
    };
    ops.listxattr = [](const char* path, char* list, size_t size) {
        return Guarded([&] { return Self().ListXattr(path, list, size); });
    };
    ops.removexattr = [](const char* path, const char* name) {
        return Guarded([&] { return Self().RemoveXattr(path, name); });
    };
    ops.access = [](const char* path, int mask) {
        return Guarded([&] { return Self().Access(path, mask); });
    };
    ops.utimens = [](const char* path, const timespec times[2], fuse_file_info* info) {
        return Guarded([&] { return Self().Utimens(path, times, info); });
    };
    return ops;
}

template <typename Call>
int FolderExport::Server::OnPath(const char* path, BadName badName, std::optional<int> atRoot,
                                 Call call) const {
    if (path == nullptr)
        return -ENOENT; // a file that has no name any more
    PathComponents components;
    if (int error = DeviceComponents(path, m_folderUnits, &components); error != 0)
        return error == -EINVAL && badName == BadName::NamesNothing ? -ENOENT : error;
    if (components.empty() && atRoot)
        return *atRoot;
    return call(components);
}

// The entry a name stands for, as the volume resolves it for every other call: a FAT short name is
// another name of its entry (stat, open, truncate, create, delete and rename alike), never a name of none.
DWORD FolderExport::Server::Lookup(const PathComponents& path, VolumeEntry* entry) const {
    return m_volume->GetEntry(path, entry);
}

std::string FolderExport::Server::HiddenName(const char* path) {
    static constexpr std::string_view kPrefix = ".fuse_hidden";
    const std::string_view whole = path != nullptr ? path : "";
    const std::string_view name = whole.substr(whole.rfind('/') + 1);
    if (name.size() != kPrefix.size() + 16 || name.substr(0, kPrefix.size()) != kPrefix ||
        name.find_first_not_of("0123456789abcdef", kPrefix.size()) != std::string_view::npos)
        return {};
    return std::string(name);
}

int FolderExport::Server::Hide(const PathComponents& source, const std::string& hiddenName) {
    HiddenFile hidden;
    if (DWORD error = Lookup(source, &hidden.entry); error != ERROR_SUCCESS)
        return -ErrnoOf(error);
    if (hidden.entry.attributes & FILE_ATTRIBUTE_DIRECTORY)
        return -EISDIR; // libfuse hides files only
    kernel::VolumeOpen request;
    request.share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    request.disposition = OPEN_EXISTING;
    request.yieldsName = true;
    bool existed = false;
    if (DWORD error = m_volume->Open(source, request, &hidden.file, &existed); error != ERROR_SUCCESS)
        return -ErrnoOf(error);
    if (DWORD error = Remove(source, &kernel::Volume::Unlink); error != ERROR_SUCCESS)
        return -ErrnoOf(error);
    std::lock_guard guard(m_filesLock);
    m_hidden.insert_or_assign(hiddenName, std::move(hidden));
    return 0;
}

// Modes as a FAT mount shows them: read-only is the missing write bits, everything else may be run.
void FolderExport::Server::Fill(const VolumeEntry& entry, struct stat* st) const {
    *st = {};
    const bool folder = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool readOnly = (entry.attributes & FILE_ATTRIBUTE_READONLY) != 0;
    st->st_mode = (folder ? S_IFDIR : S_IFREG) | (readOnly ? 0555 : 0755);
    st->st_nlink = folder ? 2 : 1;
    st->st_uid = m_uid;
    st->st_gid = m_gid;
    st->st_size = folder ? 0 : static_cast<off_t>(entry.size);
    st->st_blksize = 4096;
    st->st_blocks = static_cast<blkcnt_t>((entry.size + 511) / 512);
    st->st_atim = ToTimespec(entry.lastAccessTime);
    st->st_mtim = ToTimespec(entry.lastWriteTime);
    st->st_ctim = st->st_mtim;
}

void FolderExport::Server::FillRoot(struct stat* st) {
    *st = {};
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
    st->st_uid = m_uid;
    st->st_gid = m_gid;
    std::lock_guard guard(m_rootTimesLock);
    st->st_atim = ToTimespec(m_rootTimes[0]);
    st->st_mtim = ToTimespec(m_rootTimes[1]);
    st->st_ctim = st->st_mtim;
}

int FolderExport::Server::GetAttr(const char* path, struct stat* st) {
    if (const std::string hiddenName = HiddenName(path); !hiddenName.empty()) {
        std::lock_guard guard(m_filesLock);
        if (auto it = m_hidden.find(hiddenName); it != m_hidden.end()) {
            VolumeEntry entry = it->second.entry;
            if (DWORD error = it->second.file->GetSize(&entry.size); error != ERROR_SUCCESS)
                return -ErrnoOf(error);
            if (DWORD error = it->second.file->GetTimes(&entry.creationTime, &entry.lastAccessTime,
                                                        &entry.lastWriteTime);
                error != ERROR_SUCCESS)
                return -ErrnoOf(error);
            Fill(entry, st);
            st->st_nlink = 0;
            return 0;
        }
    }
    return OnPath(path, BadName::NamesNothing, kActsOnRoot, [&](const PathComponents& components) {
        if (components.empty()) {
            FillRoot(st);
            return 0;
        }
        VolumeEntry entry;
        if (DWORD error = Lookup(components, &entry); error != ERROR_SUCCESS)
            return -ErrnoOf(error);
        Fill(entry, st);
        // Another name of the entry would be one more for the kernel to forget: it keeps none.
        if (m_caches->OwnPath(components) != path)
            AnswerUncached();
        return 0;
    });
}

void FolderExport::Server::ChangedBy(const char* path, const PathComponents& components) {
    if (std::string own = m_caches->OwnPath(components); own != path)
        m_caches->Changed(own);
}

int FolderExport::Server::ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill) {
    return OnPath(path, BadName::Refused, kActsOnRoot, [&](const PathComponents& components) {
        std::vector<VolumeEntry> entries;
        if (DWORD error = m_volume->List(components, &entries); error != ERROR_SUCCESS)
            return -ErrnoOf(error);
        fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags{});
        fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags{});
        for (const VolumeEntry& entry : entries) {
            // A long name that no host name can carry (beyond 255 bytes in UTF-8, or not UTF-16 text) is
            // listed as its short name, which every call resolves to the same entry.
            std::optional<std::string> name = crt::ToUtf8Exact(entry.name);
            if (!name || name->size() > kMaxNameBytes)
                name = crt::ToUtf8Exact(entry.shortName);
            if (!name || name->empty() || name->size() > kMaxNameBytes)
                continue;
            struct stat st {};
            Fill(entry, &st);
            if (fill(buffer, name->c_str(), &st, 0, fuse_fill_dir_flags{}) != 0)
                return -ENOMEM;
        }
        return 0;
    });
}

int FolderExport::Server::MakeDirectory(const char* path) {
    return OnPath(path, BadName::Refused, -EEXIST, [&](const PathComponents& components) {
        return -ErrnoOf(m_volume->CreateDirectory(components));
    });
}

int FolderExport::Server::Unlink(const char* path) {
    // libfuse deletes a hidden name after the last release of its file: the file goes with its last open.
    if (const std::string hiddenName = HiddenName(path); !hiddenName.empty()) {
        std::unique_ptr<kernel::VolumeFile> last;
        std::lock_guard guard(m_filesLock);
        if (auto it = m_hidden.find(hiddenName); it != m_hidden.end()) {
            last = std::move(it->second.file);
            m_hidden.erase(it);
            return 0;
        }
    }
    return RemoveEntry(path, EISDIR, &kernel::Volume::Unlink);
}

int FolderExport::Server::RemoveDirectory(const char* path) {
    return RemoveEntry(path, EBUSY, &kernel::Volume::RemoveDirectory);
}

int FolderExport::Server::RemoveEntry(const char* path, int errnoAtRoot,
                                      DWORD (kernel::Volume::*remove)(const PathComponents&)) {
    return OnPath(path, BadName::Refused, -errnoAtRoot, [&](const PathComponents& components) {
        const std::string own = m_caches->OwnPath(components);
        const int result = -ErrnoOf(Remove(components, remove));
        // Gone by another name: the kernel forgets the own one once this call has let go of its folder.
        if (result == 0 && own != path)
            m_caches->GoneLater(own);
        return result;
    });
}

// A host's FAT driver leaves removal to the folder's permission: the read-only attribute, which keeps an
// entry from the device's own calls, is cleared for the removal and put back when it fails.
DWORD FolderExport::Server::Remove(const PathComponents& path,
                                   DWORD (kernel::Volume::*remove)(const PathComponents&)) {
    DWORD attributes = 0;
    if (DWORD error = m_volume->GetAttributes(path, &attributes); error != ERROR_SUCCESS)
        return error;
    const DWORD stored = attributes & kStoredAttributes;
    const bool readOnly = (stored & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly)
        if (DWORD error =
                m_volume->SetAttributes(path, stored & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
            error != ERROR_SUCCESS)
            return error;
    const DWORD error = ((*m_volume).*remove)(path);
    if (error != ERROR_SUCCESS && readOnly)
        m_volume->SetAttributes(path, stored);
    return error;
}

int FolderExport::Server::Rename(const char* from, const char* to, unsigned int flags) {
    if (flags & ~static_cast<unsigned int>(RENAME_NOREPLACE))
        return -EINVAL; // no exchange, no whiteouts
    return OnPath(from, BadName::Refused, kActsOnRoot, [&](const PathComponents& source) {
        return OnPath(to, BadName::Refused, kActsOnRoot, [&](const PathComponents& target) {
            if (source.empty() || target.empty())
                return -EBUSY;
            const std::string sourceOwn = m_caches->OwnPath(source);
            const std::string targetOwn = m_caches->OwnPath(target);
            int result = 0;
            // libfuse hides a file that the host deletes, or renames another over, while it holds it open.
            if (const std::string hiddenName = HiddenName(to); !hiddenName.empty() && flags == 0) {
                result = Hide(source, hiddenName);
            } else {
                const DWORD error = m_volume->Rename(source, target);
                result = -ErrnoOf(error);
                if (error == ERROR_ALREADY_EXISTS && !(flags & RENAME_NOREPLACE))
                    result = Replace(source, target);
            }
            // Names the kernel keeps that this call did not name.
            if (result == 0 && sourceOwn != from)
                m_caches->GoneLater(sourceOwn);
            if (result == 0 && !targetOwn.empty() && targetOwn != to)
                m_caches->GoneLater(targetOwn);
            return result;
        });
    });
}

// A rename onto an existing entry replaces it on the host; the volume refuses that, so the target steps
// aside under a temporary name until the source has taken its place, and comes back when that fails.
int FolderExport::Server::Replace(const PathComponents& source, const PathComponents& target) {
    DWORD sourceAttributes = 0;
    DWORD targetAttributes = 0;
    if (DWORD error = m_volume->GetAttributes(source, &sourceAttributes); error != ERROR_SUCCESS)
        return -ErrnoOf(error);
    if (DWORD error = m_volume->GetAttributes(target, &targetAttributes); error != ERROR_SUCCESS)
        return -ErrnoOf(error);
    const bool sourceFolder = (sourceAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool targetFolder = (targetAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (sourceFolder && !targetFolder)
        return -ENOTDIR;
    if (!sourceFolder && targetFolder)
        return -EISDIR;
    // A folder with entries could not be removed once replaced.
    if (targetFolder) {
        std::vector<VolumeEntry> entries;
        if (DWORD error = m_volume->List(target, &entries); error != ERROR_SUCCESS)
            return -ErrnoOf(error);
        if (!entries.empty())
            return -ENOTEMPTY;
    }
    PathComponents aside = target;
    DWORD error = ERROR_ALREADY_EXISTS;
    for (int attempt = 0; attempt < 8 && error == ERROR_ALREADY_EXISTS; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "~frv%04x.tmp", m_asideCounter.fetch_add(1) & 0xFFFF);
        aside.back() = std::u16string(name, name + std::strlen(name));
        error = m_volume->Rename(target, aside);
    }
    if (error != ERROR_SUCCESS)
        return -ErrnoOf(error);
    if (error = m_volume->Rename(source, target); error != ERROR_SUCCESS) {
        m_volume->Rename(aside, target);
        return -ErrnoOf(error);
    }
    // Should this fail (a disk error), the replaced entry stays under its temporary name, not lost.
    Remove(aside, targetFolder ? &kernel::Volume::RemoveDirectory : &kernel::Volume::Unlink);
    return 0;
}

int FolderExport::Server::Chmod(const char* path, mode_t mode) {
    return OnPath(path, BadName::Refused, -EPERM, [&](const PathComponents& components) {
        DWORD attributes = 0;
        if (DWORD error = m_volume->GetAttributes(components, &attributes); error != ERROR_SUCCESS)
            return -ErrnoOf(error);
        DWORD stored = attributes & kStoredAttributes;
        stored = (mode & S_IWUSR) ? stored & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)
                                  : stored | FILE_ATTRIBUTE_READONLY;
        if (stored == (attributes & kStoredAttributes))
            return 0;
        const int result = -ErrnoOf(m_volume->SetAttributes(components, stored));
        ChangedBy(path, components);
        return result;
    });
}

// FAT keeps no owners: every entry belongs to the user who mounted the volume.
int FolderExport::Server::Chown(uid_t uid, gid_t gid) const {
    const bool sameUser = uid == static_cast<uid_t>(-1) || uid == m_uid;
    const bool sameGroup = gid == static_cast<gid_t>(-1) || gid == m_gid;
    return sameUser && sameGroup ? 0 : -EPERM;
}

// Runs a call on an open file that can write: the host's own handle when it has one, else one of its
// own for the call.
DWORD FolderExport::Server::OnFileForWriting(const PathComponents& path, fuse_file_info* info,
                                             DWORD (*call)(kernel::VolumeFile&, const void*),
                                             const void* argument) {
    if (info != nullptr && info->fh != 0 && FileOf(info)->writes) {
        OpenFile& open = *FileOf(info);
        std::lock_guard guard(open.lock);
        return call(*open.file, argument);
    }
    kernel::VolumeOpen request;
    request.access = GENERIC_WRITE;
    request.share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    request.disposition = OPEN_EXISTING;
    request.yieldsName = true;
    std::unique_ptr<kernel::VolumeFile> file;
    bool existed = false;
    if (DWORD error = m_volume->Open(path, request, &file, &existed); error != ERROR_SUCCESS)
        return error;
    return call(*file, argument);
}

int FolderExport::Server::Truncate(const char* path, off_t size, fuse_file_info* info) {
    if (size < 0)
        return -EINVAL;
    return OnPath(path, BadName::Refused, -EISDIR, [&](const PathComponents& components) {
        const ULONGLONG length = static_cast<ULONGLONG>(size);
        const int result = -ErrnoOf(OnFileForWriting(
            components, info,
            [](kernel::VolumeFile& file, const void* argument) {
                return file.SetSize(*static_cast<const ULONGLONG*>(argument));
            },
            &length));
        ChangedBy(path, components);
        return result;
    });
}

int FolderExport::Server::Open(const char* path, fuse_file_info* info, bool create) {
    return OnPath(path, BadName::Refused, -EISDIR, [&](const PathComponents& components) {
        const int mode = info->flags & O_ACCMODE;
        const bool writes = mode == O_WRONLY || mode == O_RDWR;
        kernel::VolumeOpen request;
        request.access = (mode == O_WRONLY ? 0 : GENERIC_READ) | (writes ? GENERIC_WRITE : 0);
        request.share = FILE_SHARE_READ | FILE_SHARE_WRITE;
        request.yieldsName = true;
        const bool truncates = writes && (info->flags & O_TRUNC);
        if (create)
            request.disposition = (info->flags & O_EXCL) ? CREATE_NEW : OPEN_ALWAYS;
        else
            request.disposition = truncates ? TRUNCATE_EXISTING : OPEN_EXISTING;

        auto open = std::make_unique<OpenFile>();
        open->writes = writes;
        bool existed = false;
        if (DWORD error = m_volume->Open(components, request, &open->file, &existed); error != ERROR_SUCCESS)
            return -ErrnoOf(error);
        if (create && existed && truncates)
            if (DWORD error = open->file->SetSize(0); error != ERROR_SUCCESS)
                return -ErrnoOf(error);
        // The kernel keeps the data of a file opened by its own path; another name's writes make it forget.
        std::string own = m_caches->OwnPath(components);
        info->keep_cache = own == path;
        if (!info->keep_cache && writes) {
            if (truncates)
                m_caches->Changed(own);
            open->ownPath = std::move(own);
        }
        OpenFile* key = open.get();
        {
            std::lock_guard guard(m_filesLock);
            m_files.emplace(key, std::move(open));
        }
        info->fh = reinterpret_cast<uint64_t>(key);
        return 0;
    });
}

int FolderExport::Server::Read(fuse_file_info* info, char* buffer, size_t size, off_t offset) {
    if (offset < 0)
        return -EINVAL;
    const DWORD count = static_cast<DWORD>(std::min<size_t>(size, INT32_MAX));
    return OnOpenFile(info, [&](kernel::VolumeFile& file) {
        DWORD done = 0;
        if (DWORD error = file.Read(static_cast<ULONGLONG>(offset), buffer, count, &done);
            error != ERROR_SUCCESS)
            return -ErrnoOf(error);
        return static_cast<int>(done);
    });
}

int FolderExport::Server::Write(fuse_file_info* info, const char* buffer, size_t size, off_t offset) {
    if (offset < 0)
        return -EINVAL;
    const DWORD count = static_cast<DWORD>(std::min<size_t>(size, INT32_MAX));
    const int result = OnOpenFile(info, [&](kernel::VolumeFile& file) {
        DWORD done = 0;
        const DWORD error = file.Write(static_cast<ULONGLONG>(offset), buffer, count, &done);
        // A short write tells the writer how far it got; the next one reports the error.
        if (error != ERROR_SUCCESS && done == 0)
            return -ErrnoOf(error);
        return static_cast<int>(done);
    });
    if (const std::string& own = FileOf(info)->ownPath; !own.empty())
        m_caches->Changed(own);
    return result;
}

int FolderExport::Server::StatFs(struct statvfs* st) {
    ULONGLONG freeBytes = 0;
    ULONGLONG totalBytes = 0;
    if (DWORD error = m_volume->GetFreeSpace(&freeBytes, &totalBytes); error != ERROR_SUCCESS)
        return -ErrnoOf(error);
    *st = {};
    st->f_bsize = 512;
    st->f_frsize = 512;
    st->f_blocks = totalBytes / 512;
    st->f_bfree = freeBytes / 512;
    st->f_bavail = freeBytes / 512;
    st->f_namemax = kMaxNameBytes;
    return 0;
}

int FolderExport::Server::Release(fuse_file_info* info) {
    std::unique_ptr<OpenFile> closing;
    {
        std::lock_guard guard(m_filesLock);
        auto it = m_files.find(FileOf(info));
        if (it == m_files.end())
            return 0;
        closing = std::move(it->second);
        m_files.erase(it);
    }
    return 0; // destroying it closes the volume's file, if a close has not
}

template <typename Call>
int FolderExport::Server::OnOpenFile(fuse_file_info* info, Call call) {
    OpenFile& open = *FileOf(info);
    std::lock_guard guard(open.lock);
    return call(*open.file);
}

int FolderExport::Server::Fsync(fuse_file_info* info) {
    return OnOpenFile(info, [](kernel::VolumeFile& file) { return -ErrnoOf(file.Flush()); });
}

int FolderExport::Server::SyncVolume() {
    return -ErrnoOf(m_volume->Flush());
}

int FolderExport::Server::SetXattr(const char* path, const char* name, const char* value, size_t size) {
    return OnPath(path, BadName::Refused, kActsOnRoot, [&](const PathComponents& components) {
        const bool attributes = std::strcmp(name, kAttributesName) == 0;
        const bool created = std::strcmp(name, kCreatedName) == 0;
        if (components.empty() || (!attributes && !created))
            return -ENOTSUP;
        const auto* bytes = reinterpret_cast<const unsigned char*>(value);
        if (attributes) {
            if (size != 4)
                return -EINVAL;
            const DWORD stored = static_cast<DWORD>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16)) |
                                 (static_cast<DWORD>(bytes[3]) << 24);
            const int result = -ErrnoOf(m_volume->SetAttributes(components, stored & kStoredAttributes));
            ChangedBy(path, components);
            return result;
        }
        if (size != 8)
            return -EINVAL;
        ULONGLONG ticks = 0;
        for (int i = 7; i >= 0; --i)
            ticks = (ticks << 8) | bytes[i];
        const FILETIME creation = FileTimeOf(ticks);
        return -ErrnoOf(m_volume->SetTimes(components, &creation, nullptr, nullptr));
    });
}

int FolderExport::Server::GetXattr(const char* path, const char* name, char* value, size_t size) {
    return OnPath(path, BadName::NamesNothing, kActsOnRoot, [&](const PathComponents& components) {
        const bool attributes = std::strcmp(name, kAttributesName) == 0;
        const bool created = std::strcmp(name, kCreatedName) == 0;
        // Programs that ask for access lists or security labels (ls -l, for every file) learn once that the
        // folder keeps none.
        if (!IsUserAttribute(name))
            return -ENOTSUP;
        if (components.empty() || (!attributes && !created))
            return -ENODATA;
        VolumeEntry entry;
        if (DWORD error = Lookup(components, &entry); error != ERROR_SUCCESS)
            return -ErrnoOf(error);
        unsigned char bytes[8] = {};
        size_t length = 0;
        if (attributes) {
            const DWORD stored = entry.attributes & kStoredAttributes;
            if (stored == 0)
                return -ENODATA; // as the object store keeps no bits
            for (size_t i = 0; i < 4; ++i)
                bytes[i] = static_cast<unsigned char>(stored >> (8 * i));
            length = 4;
        } else {
            const ULONGLONG ticks = TicksOf(entry.creationTime);
            if (ticks == 0)
                return -ENODATA;
            for (size_t i = 0; i < 8; ++i)
                bytes[i] = static_cast<unsigned char>(ticks >> (8 * i));
            length = 8;
        }
        if (size == 0)
            return static_cast<int>(length);
        if (size < length)
            return -ERANGE;
        std::memcpy(value, bytes, length);
        return static_cast<int>(length);
    });
}

int FolderExport::Server::ListXattr(const char* path, char* list, size_t size) {
    return OnPath(path, BadName::NamesNothing, kActsOnRoot, [&](const PathComponents& components) {
        std::string names;
        if (!components.empty()) {
            VolumeEntry entry;
            if (DWORD error = Lookup(components, &entry); error != ERROR_SUCCESS)
                return -ErrnoOf(error);
            if (entry.attributes & kStoredAttributes)
                names.append(kAttributesName, sizeof kAttributesName);
            if (TicksOf(entry.creationTime) != 0)
                names.append(kCreatedName, sizeof kCreatedName);
        }
        if (size == 0)
            return static_cast<int>(names.size());
        if (size < names.size())
            return -ERANGE;
        std::memcpy(list, names.data(), names.size());
        return static_cast<int>(names.size());
    });
}

int FolderExport::Server::RemoveXattr(const char* path, const char* name) {
    return OnPath(path, BadName::Refused, kActsOnRoot, [&](const PathComponents& components) {
        if (!IsUserAttribute(name))
            return -ENOTSUP;
        if (components.empty())
            return -ENODATA;
        if (std::strcmp(name, kAttributesName) == 0)
            return -ErrnoOf(m_volume->SetAttributes(components, 0));
        if (std::strcmp(name, kCreatedName) == 0)
            return -ENOTSUP; // a FAT entry always has a creation time
        return -ENODATA;
    });
}

int FolderExport::Server::Access(const char* path, int mask) {
    return OnPath(path, BadName::NamesNothing, 0, [&](const PathComponents& components) {
        DWORD attributes = 0;
        if (DWORD error = m_volume->GetAttributes(components, &attributes); error != ERROR_SUCCESS)
            return -ErrnoOf(error);
        if ((mask & W_OK) && (attributes & FILE_ATTRIBUTE_READONLY) &&
            !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return -EACCES;
        return 0;
    });
}

int FolderExport::Server::Utimens(const char* path, const timespec times[2], fuse_file_info*) {
    return OnPath(path, BadName::Refused, kActsOnRoot, [&](const PathComponents& components) {
        FILETIME values[2]{};
        const FILETIME* given[2]{};
        FILETIME now{};
        GetSystemTimeAsFileTime(&now);
        for (int i = 0; i < 2; ++i) {
            if (times == nullptr || times[i].tv_nsec == UTIME_NOW)
                values[i] = now;
            else if (times[i].tv_nsec == UTIME_OMIT)
                continue;
            else
                values[i] = FromTimespec(times[i]);
            given[i] = &values[i];
        }
        // The root has no entry to keep times in: as on a host's FAT mount, they last while it is mounted.
        if (components.empty()) {
            std::lock_guard guard(m_rootTimesLock);
            for (int i = 0; i < 2; ++i)
                if (given[i] != nullptr)
                    m_rootTimes[i] = values[i];
            return 0;
        }
        // By the path, so that folders and read-only files take them too, as on a host's FAT mount.
        const int result = -ErrnoOf(m_volume->SetTimes(components, nullptr, given[0], given[1]));
        ChangedBy(path, components);
        return result;
    });
}

} // namespace devices
