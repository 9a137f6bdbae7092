// The forms storm.dll's libdeflate chooses after asking the processor, as
// this machine and Wine answer: with the patch tools/setup.sh applies, its
// detection tests the EFLAGS ID bit before cpuid and takes the SSE forms
// only where Windows says it saves the SSE registers. A detection that
// gave up too early would leave every processor on the plain forms.
#include <gtest/gtest.h>

#include <windows.h>

#include <cpuid.h>
#include <cstdint>

extern "C" {
// libdeflate's own detection (lib/x86/cpu_features.c), called once by its
// first use and here directly.
extern volatile uint32_t libdeflate_x86_cpu_features;
void libdeflate_init_x86_cpu_features(void);
}

namespace {

// libdeflate's feature bits (lib/x86/cpu_features.h).
const uint32_t SSE2 = 0x01, PCLMUL = 0x02, KNOWN = 0x80000000;

TEST(ProcessorChoice, LibdeflateTakesWhatTheProcessorAndWindowsOffer) {
    libdeflate_init_x86_cpu_features();
    const uint32_t features = libdeflate_x86_cpu_features;
    EXPECT_NE(0u, features & KNOWN);

    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    ASSERT_TRUE(__get_cpuid(1, &eax, &ebx, &ecx, &edx)) << "this machine has cpuid";
    const bool windowsSavesSse = IsProcessorFeaturePresent(PF_XMMI_INSTRUCTIONS_AVAILABLE) != FALSE;
    EXPECT_EQ((edx & bit_SSE2) != 0 && windowsSavesSse, (features & SSE2) != 0);
    EXPECT_EQ((ecx & bit_PCLMUL) != 0 && windowsSavesSse, (features & PCLMUL) != 0);
}

}  // namespace
