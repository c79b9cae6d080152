// File mappings: shared host mappings of a file object's descriptor, and the table of mapped views.

#include "kernel/Mapping.h"

#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "FileObject.h"
#include "MappingExtent.h"
#include "kernel/Errors.h"
#include "kernel/Files.h"
#include "kernel/Handles.h"

using kernel::Fail;
using kernel::files::FileObject;

namespace {

struct Registry {
    std::mutex lock;
    std::map<std::pair<dev_t, ino_t>, std::multiset<ULONGLONG>> extents;
};

Registry& TheRegistry() {
    static Registry* registry = new Registry; // never destroyed: mappings may go at exit
    return *registry;
}

class MappingObject final : public kernel::KernelObject {
public:
    MappingObject(std::shared_ptr<FileObject> file, int fd, const struct stat& st, ULONGLONG size,
                  bool writable)
        : m_file(std::move(file)), m_fd(fd), m_key(st.st_dev, st.st_ino), m_size(size), m_writable(writable) {
        Registry& registry = TheRegistry();
        std::lock_guard guard(registry.lock);
        registry.extents[m_key].insert(m_size);
    }
    MappingObject(const MappingObject&) = delete;
    MappingObject& operator=(const MappingObject&) = delete;
    ~MappingObject() override {
        {
            Registry& registry = TheRegistry();
            std::lock_guard guard(registry.lock);
            auto it = registry.extents.find(m_key);
            if (it != registry.extents.end()) {
                it->second.erase(it->second.find(m_size));
                if (it->second.empty())
                    registry.extents.erase(it);
            }
        }
        ::close(m_fd);
    }

    int Descriptor() const { return m_fd; }
    ULONGLONG Size() const { return m_size; }
    bool Writable() const { return m_writable; }

private:
    std::shared_ptr<FileObject> m_file; // keeps the file open, and its share modes held, while mapped
    int m_fd;
    std::pair<dev_t, ino_t> m_key;
    ULONGLONG m_size;
    bool m_writable;
};

struct View {
    std::shared_ptr<MappingObject> mapping;
    ULONGLONG offset = 0; // in the file
    size_t length = 0;
    bool writable = false;
};

struct ViewTable {
    std::mutex lock;
    std::map<uintptr_t, View> views; // by base address
};

ViewTable& TheViews() {
    static ViewTable* table = new ViewTable; // never destroyed: views may be unmapped at exit
    return *table;
}

std::atomic<size_t> g_viewFlushes{0};

// Reserves the host blocks of the file's first size bytes, growing it to size when it is shorter. A host
// file system that cannot reserve (no fallocate) gets the file grown sparse, as before.
DWORD ReserveBlocks(int fd, const struct stat& st, ULONGLONG size) {
    const ULONGLONG fileSize = static_cast<ULONGLONG>(st.st_size);
    if (size <= fileSize && static_cast<ULONGLONG>(st.st_blocks) * 512 >= size)
        return ERROR_SUCCESS; // every block is there already
    int result = 0;
    while ((result = ::fallocate(fd, 0, 0, static_cast<off_t>(size))) != 0 && errno == EINTR) {
    }
    if (result == 0)
        return ERROR_SUCCESS;
    const int error = errno;
    if (error == EOPNOTSUPP || error == ENOSYS) {
        if (size > fileSize && ::ftruncate(fd, static_cast<off_t>(size)) != 0)
            return kernel::files::HostError(errno);
        return ERROR_SUCCESS;
    }
    // Some file systems grow the file by what they could reserve before they ran out.
    if (size > fileSize)
        ::ftruncate(fd, static_cast<off_t>(fileSize));
    return kernel::files::HostError(error);
}

// Why the view page at address could not be brought in or written: the file is shorter than it, the host
// disk is full, or neither (a host I/O error).
DWORD FaultError(const void* address) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    ViewTable& table = TheViews();
    std::lock_guard guard(table.lock);
    auto it = table.views.upper_bound(at);
    if (it == table.views.begin())
        return ERROR_GEN_FAILURE;
    --it;
    if (at >= it->first + it->second.length)
        return ERROR_GEN_FAILURE;
    const int fd = it->second.mapping->Descriptor();
    struct stat st {};
    if (::fstat(fd, &st) == 0 && static_cast<ULONGLONG>(st.st_size) <= it->second.offset + (at - it->first))
        return ERROR_FILE_INVALID;
    struct statvfs space {};
    const unsigned long long page = static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE));
    if (::fstatvfs(fd, &space) == 0 &&
        static_cast<unsigned long long>(space.f_bavail) * space.f_frsize < page)
        return ERROR_DISK_FULL;
    return ERROR_GEN_FAILURE;
}

// The guarded access running on this thread, if any, and where its fault was.
thread_local sigjmp_buf* t_guard = nullptr;
thread_local void* t_faultAddress = nullptr;
struct sigaction g_previousBusAction {};

// A bus fault inside a guarded access ends the access; any other goes where it went before (by default it
// ends the process, as it would have without this handler).
void OnBusFault(int signal, siginfo_t* info, void* context) {
    if (sigjmp_buf* guard = t_guard) {
        t_guard = nullptr;
        t_faultAddress = info->si_addr;
        siglongjmp(*guard, 1);
    }
    if (g_previousBusAction.sa_flags & SA_SIGINFO) {
        g_previousBusAction.sa_sigaction(signal, info, context);
        return;
    }
    if (g_previousBusAction.sa_handler != SIG_DFL && g_previousBusAction.sa_handler != SIG_IGN) {
        g_previousBusAction.sa_handler(signal);
        return;
    }
    // Returning runs the faulting instruction again, which now meets the default action.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigaction(SIGBUS, &fallback, nullptr);
}

void InstallBusHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = OnBusFault;
        // SA_NODEFER: the jump out of the handler leaves SIGBUS unblocked without restoring the mask.
        action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &g_previousBusAction);
    });
}

} // namespace

namespace kernel::files {

ULONGLONG MappedExtent(dev_t device, ino_t inode) {
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    auto it = registry.extents.find({device, inode});
    return it == registry.extents.end() || it->second.empty() ? 0 : *it->second.rbegin();
}

} // namespace kernel::files

HANDLE CreateFileForMappingW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                             LPSECURITY_ATTRIBUTES security, DWORD creationDisposition,
                             DWORD flagsAndAttributes, HANDLE templateFile) {
    return CreateFileW(fileName, desiredAccess, shareMode, security, creationDisposition, flagsAndAttributes,
                       templateFile);
}

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCWSTR name) {
    if (name != nullptr || file == INVALID_HANDLE_VALUE)
        return Fail(ERROR_NOT_SUPPORTED, static_cast<HANDLE>(nullptr));
    auto object = kernel::FindHandleAs<FileObject>(file);
    if (!object)
        return Fail(ERROR_INVALID_HANDLE, static_cast<HANDLE>(nullptr));
    const DWORD pageProtection = protect & 0xFF;
    if (pageProtection != PAGE_READONLY && pageProtection != PAGE_READWRITE)
        return Fail(ERROR_INVALID_PARAMETER, static_cast<HANDLE>(nullptr));
    const bool writable = pageProtection == PAGE_READWRITE;
    if (!object->CanRead() || (writable && !object->CanWrite()))
        return Fail(ERROR_ACCESS_DENIED, static_cast<HANDLE>(nullptr));

    ULONGLONG fileSize = 0;
    if (DWORD error = object->GetSize(&fileSize); error != ERROR_SUCCESS)
        return Fail(error, static_cast<HANDLE>(nullptr));
    ULONGLONG size = (static_cast<ULONGLONG>(maximumSizeHigh) << 32) | maximumSizeLow;
    if (size == 0)
        size = fileSize;
    if (size == 0)
        return Fail(ERROR_FILE_INVALID, static_cast<HANDLE>(nullptr));
    if (size > std::numeric_limits<size_t>::max() ||
        size > static_cast<ULONGLONG>(std::numeric_limits<off_t>::max()))
        return Fail(ERROR_NOT_ENOUGH_MEMORY, static_cast<HANDLE>(nullptr));
    if (size > fileSize && !writable)
        return Fail(ERROR_ACCESS_DENIED, static_cast<HANDLE>(nullptr));

    int fd = -1;
    if (DWORD error = object->DuplicateHostDescriptor(&fd); error != ERROR_SUCCESS)
        return Fail(error, static_cast<HANDLE>(nullptr));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const DWORD error = kernel::files::HostError(errno);
        ::close(fd);
        return Fail(error, static_cast<HANDLE>(nullptr));
    }
    const DWORD grown = writable ? ReserveBlocks(fd, st, size) : ERROR_SUCCESS;
    if (grown != ERROR_SUCCESS) {
        ::close(fd);
        return Fail(grown, static_cast<HANDLE>(nullptr));
    }
    auto mapping = std::make_shared<MappingObject>(std::move(object), fd, st, size, writable);
    return kernel::InsertHandle(std::move(mapping));
}

LPVOID MapViewOfFile(HANDLE fileMappingObject, DWORD desiredAccess, DWORD fileOffsetHigh, DWORD fileOffsetLow,
                     SIZE_T numberOfBytesToMap) {
    auto mapping = kernel::FindHandleAs<MappingObject>(fileMappingObject);
    if (!mapping)
        return Fail(ERROR_INVALID_HANDLE, static_cast<LPVOID>(nullptr));
    const bool writes = (desiredAccess & FILE_MAP_WRITE) != 0;
    const bool reads = writes || (desiredAccess & FILE_MAP_READ) != 0;
    if (!reads)
        return Fail(ERROR_INVALID_PARAMETER, static_cast<LPVOID>(nullptr));
    if (writes && !mapping->Writable())
        return Fail(ERROR_ACCESS_DENIED, static_cast<LPVOID>(nullptr));

    const ULONGLONG offset = (static_cast<ULONGLONG>(fileOffsetHigh) << 32) | fileOffsetLow;
    if (offset % kMappingGranularity != 0 || offset >= mapping->Size())
        return Fail(ERROR_INVALID_PARAMETER, static_cast<LPVOID>(nullptr));
    const ULONGLONG available = mapping->Size() - offset;
    const ULONGLONG length = numberOfBytesToMap == 0 ? available : numberOfBytesToMap;
    if (length > available)
        return Fail(ERROR_INVALID_PARAMETER, static_cast<LPVOID>(nullptr));

    void* base = ::mmap(nullptr, static_cast<size_t>(length), PROT_READ | (writes ? PROT_WRITE : 0),
                        MAP_SHARED, mapping->Descriptor(), static_cast<off_t>(offset));
    if (base == MAP_FAILED)
        return Fail(ERROR_NOT_ENOUGH_MEMORY, static_cast<LPVOID>(nullptr));
    ViewTable& table = TheViews();
    std::lock_guard guard(table.lock);
    table.views[reinterpret_cast<uintptr_t>(base)] =
        View{std::move(mapping), offset, static_cast<size_t>(length), writes};
    return base;
}

BOOL FlushViewOfFile(LPCVOID baseAddress, SIZE_T numberOfBytesToFlush) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(baseAddress);
    uintptr_t start = 0;
    uintptr_t end = 0;
    {
        ViewTable& table = TheViews();
        std::lock_guard guard(table.lock);
        auto it = table.views.upper_bound(address);
        if (baseAddress == nullptr || it == table.views.begin())
            return Fail(ERROR_INVALID_ADDRESS, FALSE);
        --it;
        const uintptr_t viewEnd = it->first + it->second.length;
        if (address >= viewEnd)
            return Fail(ERROR_INVALID_ADDRESS, FALSE);
        const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
        start = address - (address - it->first) % page;
        end = numberOfBytesToFlush == 0 || numberOfBytesToFlush > viewEnd - address
                  ? viewEnd
                  : address + numberOfBytesToFlush;
        // The view stays mapped while the table's lock is held, so the sync cannot meet an unmapped range.
        // The sync takes the file's range, so the bytes WriteToView put there reach storage with it.
        if (::msync(reinterpret_cast<void*>(start), end - start, MS_SYNC) != 0)
            return Fail(kernel::files::HostError(errno), FALSE);
        // The pages reached the file, but a file that lost its name or its end keeps nothing of them.
        struct stat st {};
        if (::fstat(it->second.mapping->Descriptor(), &st) != 0)
            return Fail(kernel::files::HostError(errno), FALSE);
        if (st.st_nlink == 0 || static_cast<ULONGLONG>(st.st_size) < it->second.offset + (end - it->first))
            return Fail(ERROR_FILE_INVALID, FALSE);
    }
    ++g_viewFlushes;
    return TRUE;
}

BOOL UnmapViewOfFile(LPCVOID baseAddress) {
    View released;
    {
        ViewTable& table = TheViews();
        std::lock_guard guard(table.lock);
        auto it = table.views.find(reinterpret_cast<uintptr_t>(baseAddress));
        if (baseAddress == nullptr || it == table.views.end())
            return Fail(ERROR_INVALID_ADDRESS, FALSE);
        ::munmap(const_cast<void*>(baseAddress), it->second.length);
        released = std::move(it->second);
        table.views.erase(it);
    }
    // The mapping (and its file) goes here when this view was its last user.
    return TRUE;
}

namespace kernel {

size_t ViewFlushCount() {
    return g_viewFlushes;
}

DWORD GuardViewAccess(void (*access)(void* context), void* context) {
    InstallBusHandler();
    sigjmp_buf guard;
    sigjmp_buf* const outer = t_guard;
    if (sigsetjmp(guard, 0) != 0) {
        t_guard = outer;
        return FaultError(t_faultAddress);
    }
    t_guard = &guard;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    access(context);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_guard = outer;
    return ERROR_SUCCESS;
}

DWORD WriteToView(void* address, const void* data, size_t length) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    std::shared_ptr<MappingObject> mapping;
    ULONGLONG offset = 0;
    {
        ViewTable& table = TheViews();
        std::lock_guard guard(table.lock);
        auto it = table.views.upper_bound(at);
        if (address == nullptr || it == table.views.begin())
            return ERROR_INVALID_ADDRESS;
        --it;
        if (at >= it->first + it->second.length || length > it->first + it->second.length - at)
            return ERROR_INVALID_ADDRESS;
        if (!it->second.writable)
            return ERROR_ACCESS_DENIED;
        mapping = it->second.mapping; // keeps the descriptor open once the table is let go
        offset = it->second.offset + (at - it->first);
    }
    const int fd = mapping->Descriptor();
    // A store into the view past the file's end would fault; a write there would grow the file instead.
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return files::HostError(errno);
    if (static_cast<ULONGLONG>(st.st_size) < offset + length)
        return ERROR_FILE_INVALID;
    const auto* bytes = static_cast<const BYTE*>(data);
    for (size_t done = 0; done < length;) {
        const ssize_t written = ::pwrite(fd, bytes + done, length - done, static_cast<off_t>(offset + done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return files::HostError(errno);
        if (written == 0)
            return ERROR_DISK_FULL;
        done += static_cast<size_t>(written);
    }
    return ERROR_SUCCESS;
}

void PrefetchView(const void* address, size_t length) {
    const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t start = reinterpret_cast<uintptr_t>(address) & ~(page - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(address) + length;
    if (length != 0)
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_WILLNEED);
}

size_t OpenViewCount() {
    ViewTable& table = TheViews();
    std::lock_guard guard(table.lock);
    return table.views.size();
}

} // namespace kernel
