// The C++ allocation functions of the two shipped binaries. Their code asks
// for memory only in the forms that give null when there is none
// (new (std::nothrow)) and is built without exceptions; the compiler
// runtime's own nothrow forms call its throwing operator new inside a
// handler, and so bring in the exception unwinder, type information and the
// verbose terminate handler's formatting, all built for newer processors than
// the binaries promise. Here each form is malloc or free alone. The throwing
// forms are left out: nothing in the binaries may call them.
#include <cstdlib>
#include <new>

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size > 0 ? size : 1);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size > 0 ? size : 1);
}

void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
