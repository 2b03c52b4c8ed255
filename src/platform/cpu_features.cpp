// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/cpu_features.h"

namespace quorvan {

// Fills the flags on the first call, in a function-local static that C++ initializes once even
// when threads race, and hands out that same object afterwards; without x86 the defaults stay.
const CpuFeatures& HostCpuFeatures() {
    static const CpuFeatures features = [] {
        CpuFeatures f;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_cpu_init();
        f.mmx = __builtin_cpu_supports("mmx");
        f.cmov = __builtin_cpu_supports("cmov");
        f.sse = __builtin_cpu_supports("sse");
        f.sse2 = __builtin_cpu_supports("sse2");
        f.avx2 = __builtin_cpu_supports("avx2");
#endif
        return f;
    }();
    return features;
}

}  // namespace quorvan
