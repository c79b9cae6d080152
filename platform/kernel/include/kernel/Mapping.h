#pragma once
// File mappings: shared mappings of host files, so that bytes written through a view reach the file (and
// every other view and reader of it). A mapping keeps its file open, and usable, after the file's handle
// is closed; a view keeps its mapping after the mapping's handle is closed. While a mapping exists its
// file cannot be cut below the mapping's size (ERROR_USER_MAPPED_FILE). Files of mounted volumes cannot
// be mapped (ERROR_NOT_SUPPORTED). A writable mapping holds its file's storage, as the handheld's files
// always do: its blocks are reserved on the host when it is made, so a full host disk refuses the mapping
// (ERROR_DISK_FULL) instead of failing a later write into the view.

#include <cstddef>

#include "crt/Types.h"

#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04

#define FILE_MAP_COPY 0x0001
#define FILE_MAP_WRITE 0x0002
#define FILE_MAP_READ 0x0004
#define FILE_MAP_ALL_ACCESS 0x000F001F

// The handheld's allocation granularity: view offsets are multiples of it.
constexpr DWORD kMappingGranularity = 65536;

// CreateFileW for a file that will be mapped.
HANDLE CreateFileForMappingW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                             LPSECURITY_ATTRIBUTES security, DWORD creationDisposition,
                             DWORD flagsAndAttributes, HANDLE templateFile);
// protect is PAGE_READONLY (needs GENERIC_READ) or PAGE_READWRITE (needs GENERIC_READ and GENERIC_WRITE).
// A size of 0 maps the whole file (ERROR_FILE_INVALID for an empty one); a larger size grows the file
// with zeros (PAGE_READWRITE only). PAGE_READWRITE reserves the host blocks of the mapping's whole size;
// ERROR_DISK_FULL when the host cannot hold them, and the file keeps its size. Named mappings and
// mappings without a file are not supported. Returns NULL on failure.
HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCWSTR name);
// desiredAccess: FILE_MAP_READ, FILE_MAP_WRITE or FILE_MAP_ALL_ACCESS; the offset a multiple of
// kMappingGranularity; length 0 maps up to the mapping's end. NULL on failure.
LPVOID MapViewOfFile(HANDLE fileMappingObject, DWORD desiredAccess, DWORD fileOffsetHigh, DWORD fileOffsetLow,
                     SIZE_T numberOfBytesToMap);
// Writes the pages of [baseAddress, baseAddress + length) back to the file and waits for it; the range
// lies in one view (length 0: to the view's end). ERROR_INVALID_ADDRESS outside every view;
// ERROR_FILE_INVALID when the file has lost its last name or been cut short below the view on the host
// (by another program): what the view holds then reaches no file that anyone can open.
BOOL FlushViewOfFile(LPCVOID baseAddress, SIZE_T numberOfBytesToFlush);
// baseAddress is what MapViewOfFile returned; ERROR_INVALID_ADDRESS otherwise.
BOOL UnmapViewOfFile(LPCVOID baseAddress);

namespace kernel {
// The number of mapped views in this process, for tests that check that everything was released.
size_t OpenViewCount();
// How many times FlushViewOfFile wrote a view back in this process, for tests that check that a flush
// reached it.
size_t ViewFlushCount();

// Runs access(context), which reads or writes mapped views, as the handheld's exception handler around
// view access does: a page of a view that the host cannot bring in or write (its file cut short below it
// by another program, no room on the host disk for it, a host I/O error) stops the access where it
// faulted, and the call returns the error instead of the process dying: ERROR_FILE_INVALID (the file is
// shorter than the view), ERROR_DISK_FULL (the host disk has no room), else ERROR_GEN_FAILURE. The access
// may leave its work half done; it must own nothing that needs to be destroyed (it is left by a jump).
// ERROR_SUCCESS when it ran to its end. No system call is made unless the access faults.
DWORD GuardViewAccess(void (*access)(void* context), void* context);
// Stores length bytes at address, inside one writable view, by writing them to the view's file: every view
// of the file sees them at once, as after a store through the view, but a page that the bytes cover whole
// is not read in (nor zero-filled) first. FlushViewOfFile of the range writes them to storage like stored
// bytes. Returns ERROR_INVALID_ADDRESS outside every view, ERROR_ACCESS_DENIED for a read-only view,
// ERROR_FILE_INVALID when the file is now shorter than the range (cut on the host), ERROR_DISK_FULL when
// the host disk has no room, another error for a host I/O error; some bytes may then have been written.
DWORD WriteToView(void* address, const void* data, size_t length);
// Tells the host that [address, address + length) of a view will be read soon, so that it reads the file's
// pages in ahead of the faults that would bring them in one run at a time. Only a hint: nothing fails.
void PrefetchView(const void* address, size_t length);
} // namespace kernel
