// Where the loaded module's image lies, by the platform's own account of
// loaded images (module_image.h).
#include "module_image.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#endif

namespace validator
{
#if defined(_WIN32)
bool FindModuleImage(const void* inside, ModuleImage* image)
{
    HMODULE handle = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(inside), &handle))
        return false;
    const uint8_t* base = reinterpret_cast<const uint8_t*>(handle);
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    image->base = image->start = reinterpret_cast<uintptr_t>(base);
    image->end = image->start + nt->OptionalHeader.SizeOfImage;
    return true;
}
#else
namespace
{
struct Search
{
    uintptr_t address;
    ModuleImage* image;
    bool found;
};

int Visit(struct dl_phdr_info* info, size_t, void* data)
{
    Search* search = static_cast<Search*>(data);
    uintptr_t low = UINTPTR_MAX, high = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD)
            continue;
        const uintptr_t from = info->dlpi_addr + segment.p_vaddr;
        if (from < low)
            low = from;
        if (from + segment.p_memsz > high)
            high = from + segment.p_memsz;
    }
    if (search->address < low || search->address >= high)
        return 0;
    search->image->start = low;
    search->image->end = high;
    search->image->base = info->dlpi_addr;
    search->found = true;
    return 1;
}
}  // namespace

bool FindModuleImage(const void* inside, ModuleImage* image)
{
    Search search{reinterpret_cast<uintptr_t>(inside), image, false};
    dl_iterate_phdr(Visit, &search);
    return search.found;
}
#endif

uintptr_t AddressInImage(const ModuleImage& image, uint32_t low)
{
#if UINTPTR_MAX > 0xFFFFFFFFu
    const uintptr_t window = uintptr_t(1) << 32;
    uintptr_t address = (image.start & ~(window - 1)) | low;
    if (address < image.start)
        address += window;
    return image.Contains(address) ? address : 0;
#else
    return image.Contains(low) ? low : 0;
#endif
}
}  // namespace validator
