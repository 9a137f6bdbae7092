// Import-table patching of the C runtime's allocation functions.
#include "bench/win32/HeapPeakMeter.h"

#include <malloc.h>

#include <cstring>

namespace bench {
namespace {

// Redirects a module's msvcrt.dll heap imports to wrappers that call the real functions and keep a
// running total. MeterHeapOf must find the real functions before it patches a slot, because the
// wrappers call through those pointers at once. The modules metered share one total and one peak,
// and ResetHeapPeakMeter starts a new measurement without touching the patches.
typedef void*(__cdecl* MallocProc)(size_t);
typedef void*(__cdecl* CallocProc)(size_t, size_t);
typedef void*(__cdecl* ReallocProc)(void*, size_t);
typedef void(__cdecl* FreeProc)(void*);

// The runtime's own functions, from msvcrt.dll itself: the program's own
// calls go through its import table, which is patched too.
MallocProc realMalloc = NULL;
CallocProc realCalloc = NULL;
ReallocProc realRealloc = NULL;
FreeProc realFree = NULL;

template <typename Proc> bool Find(HMODULE runtime, const char* name, Proc* proc) {
    *proc = reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(GetProcAddress(runtime, name)));
    return *proc != NULL;
}

// Net change since the reset, so it can fall below zero: freeing an older 100-byte block gives
// -100, and a 300-byte malloc after it gives 200, which is then also the peak.
double held = 0;
double peak = 0;

void Count(double bytes) {
    held += bytes;
    if (held > peak) peak = held;
}

void* __cdecl CountedMalloc(size_t size) {
    // The size counted comes from _msize, the measure CountedFree subtracts, so a block's two
    // entries cancel.
    void* block = realMalloc(size);
    if (block) Count(double(_msize(block)));
    return block;
}

void* __cdecl CountedCalloc(size_t count, size_t size) {
    void* block = realCalloc(count, size);
    if (block) Count(double(_msize(block)));
    return block;
}

void* __cdecl CountedRealloc(void* old, size_t size) {
    // Measured before the call, since realloc may free or move the old block. Growing 100 bytes to
    // 250 counts +150; a size of 0 frees the block and counts -100.
    const double before = old ? double(_msize(old)) : 0;
    void* block = realRealloc(old, size);
    // A failed realloc leaves the old block as it was.
    if (block || size == 0) Count((block ? double(_msize(block)) : 0) - before);
    return block;
}

void __cdecl CountedFree(void* block) {
    // _msize needs a live block, so the subtraction comes before the free.
    if (block) held -= double(_msize(block));
    realFree(block);
}

bool Patch(HMODULE module, const char* function, void* replacement) {
    BYTE* base = reinterpret_cast<BYTE*>(module);
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return false;
    bool patched = false;
    for (const IMAGE_IMPORT_DESCRIPTOR* dll = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         dll->Name != 0; ++dll) {
        // The names are read from OriginalFirstThunk because the loader overwrites FirstThunk with
        // addresses.
        if (lstrcmpiA(reinterpret_cast<const char*>(base + dll->Name), "msvcrt.dll") != 0 || dll->OriginalFirstThunk == 0)
            continue;
        const IMAGE_THUNK_DATA* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + dll->OriginalFirstThunk);
        IMAGE_THUNK_DATA* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
        // Both arrays run in step: the name at index i belongs to the address slot at index i.
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal carries no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const IMAGE_IMPORT_BY_NAME* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
            DWORD protection = 0;
            // The slot's page may be read-only, so it is made writable for the store and then
            // given its old protection back.
            if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection))
                return false;
            slots->u1.Function = reinterpret_cast<DWORD_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            patched = true;
        }
    }
    return patched;
}

}  // namespace

bool MeterHeapOf(HMODULE module) {
    // GetProcAddress reads the runtime's exports, not the patched imports, so a second call for
    // another module still finds the real functions.
    HMODULE runtime = GetModuleHandleA("msvcrt.dll");
    if (!runtime || !Find(runtime, "malloc", &realMalloc) || !Find(runtime, "calloc", &realCalloc) ||
        !Find(runtime, "realloc", &realRealloc) || !Find(runtime, "free", &realFree))
        return false;
    // Four separate statements, because a chain of || would stop patching at the first success.
    const bool a = Patch(module, "malloc", reinterpret_cast<void*>(CountedMalloc));
    const bool b = Patch(module, "calloc", reinterpret_cast<void*>(CountedCalloc));
    const bool c = Patch(module, "realloc", reinterpret_cast<void*>(CountedRealloc));
    const bool d = Patch(module, "free", reinterpret_cast<void*>(CountedFree));
    return a || b || c || d;
}

void ResetHeapPeakMeter() {
    held = 0;
    peak = 0;
}

double HeapPeakBytes() { return peak; }

}  // namespace bench
