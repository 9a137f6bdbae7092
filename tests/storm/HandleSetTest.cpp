// storm.dll's set of live handles, natively: handles laid out as the record
// pool lays out member records (blocks of one size class after another in
// chunks of up to 64 KiB), opened and closed in long runs as a list walk
// does. Each must be found while open and refused once closed, and so must
// addresses that were never handed out.
#include "storm/dll/HandleSet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// `count` record addresses: blocks of `step` bytes from 16 bytes into
// chunks of 64 KiB, the chunks one after another with a gap between them.
std::vector<const void*> PoolLikeHandles(uintptr_t base, size_t step, size_t count) {
    std::vector<const void*> handles;
    const size_t chunk = 64 * 1024;
    uintptr_t chunkStart = base;
    size_t used = chunk;
    for (size_t i = 0; i < count; ++i) {
        if (used + step > chunk) {
            chunkStart += chunk + 4096;
            used = 16;
        }
        handles.push_back(reinterpret_cast<const void*>(chunkStart + used + 8));
        used += step;
    }
    return handles;
}

TEST(HandleSet, PoolLaidHandlesAreFoundWhileOpenAndRefusedOnceClosed) {
    for (const size_t step : {16u, 32u, 48u, 64u, 80u, 384u}) {
        SCOPED_TRACE(testing::Message() << "records of " << step << " bytes");
        storm::HandleSet set;
        // Three walks, each closing what it opened, as the same list opened again does.
        for (uintptr_t walk = 0; walk < 3; ++walk) {
            const std::vector<const void*> open = PoolLikeHandles(0x01000000 + walk * 0x00800000, step, 20000);
            for (const void* h : open) ASSERT_TRUE(set.Insert(h));
            for (const void* h : open) {
                ASSERT_TRUE(set.Contains(h));
                // The byte after a record's start was never handed out.
                ASSERT_FALSE(set.Contains(static_cast<const char*>(h) + 1));
            }
            // Every other one closed first: the rest stay found among erased slots.
            for (size_t i = 0; i < open.size(); i += 2) set.Erase(open[i]);
            for (size_t i = 0; i < open.size(); ++i) ASSERT_EQ(set.Contains(open[i]), i % 2 == 1) << i;
            for (size_t i = 1; i < open.size(); i += 2) set.Erase(open[i]);
            for (const void* h : open) ASSERT_FALSE(set.Contains(h));
        }
        size_t left = 0;
        for (size_t slot = 0; slot < set.Capacity(); ++slot) left += set.At(slot) != nullptr;
        EXPECT_EQ(left, 0u);
    }
}

}  // namespace
