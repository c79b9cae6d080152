#pragma once
// What a container may be: the sizes the program makes, the longest text a record's field holds, and the
// free space of the object store that a new container must fit.

#include <cstdint>

#include "ContainerFormat.h"
#include "classlib/String.h"

inline constexpr int kMaxText = static_cast<int>(kContainerTextUnits) - 1;

inline constexpr uint64_t kKb = 1024;
inline constexpr uint64_t kMb = 1048576;
inline constexpr uint64_t kMinKb = 100;
inline constexpr uint64_t kMaxKb = 425000;
inline constexpr uint64_t kMaxMb = 415;

// A record's text field, which may lack its terminator.
CString FieldText(const char16_t* field);

// count x unit, or the largest value when the product does not fit 64 bits.
uint64_t SizeInBytes(uint64_t count, uint64_t unit);

// The refusal of a container larger than the free bytes: "Not enough memory." and the bytes there are.
CString NotEnoughMemoryText(uint64_t freeBytes);

// The free bytes of the object store, whole (its store information stops at 4 GB); false when they cannot
// be read.
bool StoreFreeBytes(uint64_t* freeBytes);
