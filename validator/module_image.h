// Where the loaded module lies in the check's process: the address range of
// its image, found from an address inside it.
#pragma once

#include <stdint.h>

#include <string>

namespace validator
{
struct ModuleImage
{
    uintptr_t start = 0, end = 0;  // [start, end)
    // The loader's handle-free identity of the image: its base address.
    uintptr_t base = 0;
    bool Contains(uintptr_t address, size_t size = 1) const
    {
        return address >= start && address < end && end - address >= size;
    }
};

// The image that holds `inside` (an export of the module, say); false when
// no loaded image does.
bool FindModuleImage(const void* inside, ModuleImage* image);

// A 32-bit answer that names an address inside the image: on a 64-bit build
// the high bits are the image's. Zero when no address inside it has those
// low bits.
uintptr_t AddressInImage(const ModuleImage& image, uint32_t low);
}  // namespace validator
