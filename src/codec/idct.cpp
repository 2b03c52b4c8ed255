// SPDX-License-Identifier: GPL-3.0-or-later
// Choice of the inverse DCT: by processor features, unless an override names one.

#include "codec/idct.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "codec/idct_internal.h"
#include "platform/cpu_features.h"

namespace quorvan {
namespace {

using namespace idct_detail;

constexpr IdctRoutine kPlain{IdctKind::Plain, "plain", PlainTransform, PlainPut};
constexpr IdctRoutine kAp922{IdctKind::Ap922, "ap922", IdctAp922, Ap922Put};
#if defined(__x86_64__) || defined(_M_X64)
#define QUORVAN_IDCT_X86 1
constexpr IdctRoutine kSse2{IdctKind::Sse2, "sse2", Sse2Transform, Sse2Put};
constexpr IdctRoutine kAvx2{IdctKind::Avx2, "avx2", Avx2Transform, Avx2Put};
#endif

const IdctRoutine* const kAll[] = {
    &kPlain,
    &kAp922,
#ifdef QUORVAN_IDCT_X86
    &kSse2,
    &kAvx2,
#endif
};

std::atomic<const IdctRoutine*> g_override{nullptr};

bool Runs(const IdctRoutine& r) {
    const CpuFeatures& f = HostCpuFeatures();
    switch (r.kind) {
        case IdctKind::Plain:
        case IdctKind::Ap922:
            return true;
        case IdctKind::Sse2:
            return f.sse2;
        case IdctKind::Avx2:
            return f.avx2;
    }
    return false;
}

const IdctRoutine& Automatic() {
    const CpuFeatures& f = HostCpuFeatures();
    // The MMX, SSE and SSE2 decode routines all use AP-922, and its forms give identical
    // blocks, so any of them is served by the fastest form this processor runs. The AVX2
    // form does two rows per instruction in the row pass: about a third less time.
    const bool ap922 = (f.cmov && f.sse2) || (f.cmov && f.sse) || f.mmx;
    if (!ap922) return kPlain;
#ifdef QUORVAN_IDCT_X86
    if (f.avx2) return kAvx2;
    if (f.sse2) return kSse2;
#endif
    return kAp922;
}

}  // namespace

std::span<const IdctRoutine* const> AvailableIdcts() {
    static const auto list = [] {
        struct List {
            const IdctRoutine* items[std::size(kAll)];
            size_t count = 0;
        } l;
        for (const IdctRoutine* r : kAll)
            if (Runs(*r)) l.items[l.count++] = r;
        return l;
    }();
    PrepareClampTable();
    return {list.items, list.count};
}

const IdctRoutine* IdctByName(const char* name) {
    if (!name) return nullptr;
    for (const IdctRoutine* r : kAll) {
        if (std::strcmp(r->name, name) == 0) {
            if (!Runs(*r)) return nullptr;
            PrepareClampTable();
            return r;
        }
    }
    return nullptr;
}

bool SetIdctOverride(const char* name) {
    const IdctRoutine* r = (name && *name) ? IdctByName(name) : nullptr;
    g_override.store(r, std::memory_order_relaxed);
    return r != nullptr || !name || !*name;
}

const IdctRoutine& SelectIdct() {
    PrepareClampTable();
    if (const IdctRoutine* r = g_override.load(std::memory_order_relaxed)) return *r;
    if (const IdctRoutine* r = IdctByName(std::getenv("QUORVAN_IDCT"))) return *r;
    return Automatic();
}

}  // namespace quorvan
