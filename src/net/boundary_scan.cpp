// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/boundary_scan.h"

#include <cstring>

namespace quorvan {

// Looks for the 01 byte with memchr, which skips long runs of coded data quickly.
size_t FindBoundaryPortable(const uint8_t* p, size_t n, size_t from) {
    if (from >= n) return n;
    const uint8_t* s = p + from - 1;
    const uint8_t* const last = p + n - 1;  // the 01 needs a type byte after it
    while (s < last) {
        s = static_cast<const uint8_t*>(std::memchr(s, 0x01, static_cast<size_t>(last - s)));
        if (!s) return n;
        if ((s[1] & 0xF0) == 0xF0 && s[-1] == 0 && s[-2] == 0)
            return static_cast<size_t>(s + 1 - p);
        ++s;
    }
    return n;
}

FindBoundaryFn BoundaryScanner() {
#if defined(__x86_64__)
    return FindBoundarySse2;  // SSE2 is part of every x86-64 processor
#else
    return FindBoundaryPortable;
#endif
}

}  // namespace quorvan
