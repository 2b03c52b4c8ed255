// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Processor features that pick the SIMD kernels.

namespace quorvan {

struct CpuFeatures {
    bool mmx = false;
    bool cmov = false;
    bool sse = false;
    bool sse2 = false;
    bool avx2 = false;
};

// Read once from the processor; all false on processors other than x86-64.
const CpuFeatures& HostCpuFeatures();

}  // namespace quorvan
