/*
 * Runs the audit with the allocation counter and expects no allocation for every case: both rates,
 * each quality, and the sidechain off and on.
 */
#include "AllocationCounter.h"
#include "AudioThreadAudit.h"

#include <vector>

namespace
{
TEST_P (AudioThreadAudit, ProcessBlockAllocatesNothingWhileTheEditorReads)
{
    EXPECT_EQ (countWhileProcessing<ScopedAllocationCounter>(), 0);
}

// 2 × numQualities × 2 cases, with the rate outermost.
INSTANTIATE_TEST_SUITE_P (RatesQualitiesSidechain, AudioThreadAudit, ::testing::ValuesIn ([] {
    std::vector<AuditCase> cases;
    for (double rate : { 48000.0, 192000.0 })
        for (int quality = 0; quality < numQualities; ++quality)
            for (bool sidechain : { false, true })
                cases.push_back ({ rate, quality, sidechain });
    return cases;
}()));
} // namespace
