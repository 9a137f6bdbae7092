// A program the 486 check must refuse: instructions of later processors in
// plain code, and a cpuid that nothing showed to exist. Beside them a cpuid
// behind the test of the EFLAGS ID bit, which the check must accept.
#include <cpuid.h>

__attribute__((noinline)) int MovesIfLess(int a, int b) {
    __asm__("cmpl %1, %0\n\tcmovl %1, %0" : "+r"(a) : "r"(b) : "cc");
    return a;
}

__attribute__((noinline)) unsigned AsksUnasked() {
    unsigned a = 1, b, c = 0, d;
    __asm__ volatile("cpuid" : "+a"(a), "=b"(b), "+c"(c), "=d"(d));
    return d;
}

__attribute__((noinline)) unsigned AsksAfterTheIdBit() {
    unsigned a, b, c, d;
    return __get_cpuid(1, &a, &b, &c, &d) ? d : 0;
}

__attribute__((noinline)) unsigned ReadsTimeStamp() {
    unsigned low, high;
    __asm__ volatile("rdtsc" : "=a"(low), "=d"(high));
    return low ^ high;
}

__attribute__((noinline)) void ClearsSseRegister() {
    __asm__ volatile("xorps %xmm0, %xmm0");
}

__attribute__((noinline)) void PadsWithLongNop() {
    __asm__ volatile(".byte 0x0f, 0x1f, 0x00");
}

__attribute__((noinline)) unsigned CountsTrailingZeros(unsigned x) {
    unsigned n;
    __asm__("tzcntl %1, %0" : "=r"(n) : "r"(x) : "cc");
    return n;
}

int main(int argc, char**) {
    ClearsSseRegister();
    PadsWithLongNop();
    return int(MovesIfLess(argc, 2) + AsksUnasked() + AsksAfterTheIdBit() + ReadsTimeStamp() +
               CountsTrailingZeros(unsigned(argc)));
}
