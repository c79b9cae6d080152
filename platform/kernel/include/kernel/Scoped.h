#pragma once
// Owners of kernel handles, registry keys, modules and critical sections for a scope, for the platform and
// the code written on it. Closing at the end of a scope keeps the thread's last error, so a path that fails
// reports its own error rather than the cleanup's.

#include <utility>

#include "crt/Types.h"
#include "kernel/Errors.h"
#include "kernel/Files.h"
#include "kernel/Handles.h"
#include "kernel/Modules.h"
#include "kernel/Registry.h"
#include "kernel/Sync.h"

namespace kernel {

// Owns one handle of Traits' kind for a scope. Traits gives the Handle type, the value None that holds
// nothing, IsOpen(handle) and Close(handle), and the answer kNothingToClose.
template <typename Traits>
class ScopedOwner {
public:
    using Handle = typename Traits::Handle;

    ScopedOwner() = default;
    explicit ScopedOwner(Handle handle) : m_handle(handle) {}
    ~ScopedOwner() { Reset(); }
    ScopedOwner(ScopedOwner&& other) noexcept : m_handle(other.Release()) {}
    ScopedOwner& operator=(ScopedOwner&& other) noexcept {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    ScopedOwner(const ScopedOwner&) = delete;
    ScopedOwner& operator=(const ScopedOwner&) = delete;

    bool IsOpen() const { return Traits::IsOpen(m_handle); }
    Handle Get() const { return m_handle; }
    // Gives the handle up to the caller, who closes it.
    Handle Release() { return std::exchange(m_handle, Traits::None()); }
    // Closes the handle held (keeping the last error) and takes handle instead.
    void Reset(Handle handle = Traits::None()) {
        const Handle previous = std::exchange(m_handle, handle);
        if (!Traits::IsOpen(previous))
            return;
        const DWORD error = GetLastError();
        Traits::Close(previous);
        SetLastError(error);
    }
    // Closes the handle held and gives its place to a call that opens one (RegOpenKeyExW's last argument).
    Handle* Receive() {
        Reset();
        return &m_handle;
    }
    // Closes now, for a path that checks the result: Close's answer, kNothingToClose when none was open.
    auto Close() { return IsOpen() ? Traits::Close(Release()) : Traits::kNothingToClose; }

private:
    Handle m_handle = Traits::None();
};

// A kernel handle that closeFunction closes. NULL and INVALID_HANDLE_VALUE both mean none: the calls that
// make handles fail with the one or the other.
template <BOOL (*closeFunction)(HANDLE)>
struct KernelHandleTraits {
    using Handle = HANDLE;
    static constexpr BOOL kNothingToClose = TRUE;
    static Handle None() { return INVALID_HANDLE_VALUE; }
    static bool IsOpen(Handle handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
    static BOOL Close(Handle handle) { return closeFunction(handle); }
};

template <BOOL (*closeFunction)(HANDLE)>
using ScopedKernelHandle = ScopedOwner<KernelHandleTraits<closeFunction>>;

// A file, mapping, mutex, process or thread handle, closed with CloseHandle.
using ScopedHandle = ScopedKernelHandle<CloseHandle>;
// A search of FindFirstFileW, ended with FindClose.
using ScopedFind = ScopedKernelHandle<FindClose>;

// A handle of type H that closeFunction closes, NULL meaning none; closing none answers nothingToClose.
template <typename H, typename Result, Result (*closeFunction)(H), Result nothingToClose>
struct NullHandleTraits {
    using Handle = H;
    static constexpr Result kNothingToClose = nothingToClose;
    static Handle None() { return nullptr; }
    static bool IsOpen(Handle handle) { return handle != nullptr; }
    static Result Close(Handle handle) { return closeFunction(handle); }
};

// An open registry key, closed with RegCloseKey. A root (HKEY_LOCAL_MACHINE...) may be held too: closing
// it does nothing.
using ScopedRegistryKey = ScopedOwner<NullHandleTraits<HKEY, LONG, RegCloseKey, ERROR_SUCCESS>>;
// A module of LoadLibraryW, freed with FreeLibrary.
using ScopedModule = ScopedOwner<NullHandleTraits<HMODULE, BOOL, FreeLibrary, TRUE>>;

// A critical section from construction to destruction.
class CriticalSection {
public:
    CriticalSection() { InitializeCriticalSection(&m_section); }
    ~CriticalSection() { DeleteCriticalSection(&m_section); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    CRITICAL_SECTION* Get() { return &m_section; }

private:
    CRITICAL_SECTION m_section{};
};

// Holds a critical section for a scope.
class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CRITICAL_SECTION* section) : m_section(section) {
        EnterCriticalSection(m_section);
    }
    explicit CriticalSectionLock(CriticalSection& section) : CriticalSectionLock(section.Get()) {}
    ~CriticalSectionLock() { LeaveCriticalSection(m_section); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CRITICAL_SECTION* m_section;
};

} // namespace kernel
