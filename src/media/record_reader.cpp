// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/record_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "media/block_check.h"
#include "media/start_code_scan.h"
#include "platform/drive.h"

namespace quorvan {

namespace {

constexpr uint32_t kRegisterEmpty = 0xFFFFFFFFu;
// Forwards the unit is collected with the start code that ends it.
constexpr uint32_t kForwardCapacity = kMaxVideoUnit + 4;
constexpr uint32_t kRingMask = kMaxVideoUnit - 1;
static_assert((kMaxVideoUnit & kRingMask) == 0, "the backward ring needs a power of two");
constexpr uint64_t kBlockMask = ~uint64_t{kBlockSize - 1};
// Old-style streams hold video only; FA..FD end units in the new style alone.
constexpr uint8_t kOldStyleMaxType = kTypeVideoFull;
constexpr uint8_t kNewStyleMaxType = kTypeAudio3;
constexpr uint32_t kClipChunk = 64 * kBlockSize;
// Bulk crossing checks the blocks of one aligned file window at a time.
constexpr uint64_t kCrossChunk = ReadOnlyFile::kWindowSize;
static_assert(kCrossChunk % kBlockSize == 0);

constexpr bool IsForwardStart(uint32_t reg, uint8_t maxType) {
    return reg >= 0x000001F8u && reg <= (0x00000100u | maxType);
}
constexpr bool IsBackwardStart(uint32_t reg, uint8_t maxType) {
    return (reg & 0x00FFFFFFu) == 0x00010000u && (reg >> 24) >= 0xF8 && (reg >> 24) <= maxType;
}

uint32_t LoadBigEndian32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

CRecordReader::CRecordReader()
    : m_unit(new uint8_t[kForwardCapacity]()),
      m_collect(m_unit.get()),
      m_collectCapacity(kForwardCapacity) {}

CRecordReader::~CRecordReader() = default;

void CRecordReader::SetFormat(int videoFormat) {
    m_format = videoFormat;
    m_bigEndian = UsesBigEndianBlocks(videoFormat);
    m_blockLoaded = false;
    DiscardPartial();
}

std::unique_ptr<ReadOnlyFile> OpenRecordingFile(const std::string& path, bool isDrive,
                                                std::string* reason) {
    auto file = std::make_unique<ReadOnlyFile>();
    if (!file->Open(path, reason)) return nullptr;
    // A drive (or an image of one) is as large as its geometry says.
    DriveGeometry geometry;
    if (isDrive && QueryDriveGeometry(file->Descriptor(), &geometry))
        file->SetSize(geometry.Capacity());
    return file;
}

int CRecordReader::Open(const std::string& path, bool isDrive) {
    Close();
    std::string reason;
    auto file = OpenRecordingFile(path, isDrive, &reason);
    if (!file) {
        (m_sink ? *m_sink : DefaultMessageSink()).Show(UserMessage{"Open Error", path, reason});
        return 0;
    }
    if (m_readAhead) file->SetReadAhead();
    const int fd = file->Descriptor();
    OpenSource(std::move(file), isDrive, path);
    m_sourceFd = fd;
    return 1;
}

int CRecordReader::OpenSource(std::unique_ptr<RandomAccessSource> source, int byteSwapped,
                              const std::string& path) {
    Close();
    if (!source) return 0;
    m_source = std::move(source);
    m_size = m_source->Size();
    m_path = path;
    m_byteSwapped = byteSwapped != 0;
    m_unreadableBlocks = 0;
    return 1;
}

void CRecordReader::Close() {
    m_source.reset();
    m_sourceFd = -1;
    m_path.clear();
    m_channelMask = 0;
    m_byteSwapped = false;
    Reset();
    // The time stays: it names the last block read until a new one is.
}

void CRecordReader::ResetToNew() {
    Close();
    SetFormat(kConfiguredVideoFormat);
    m_referenceScan = false;
    m_bulkCrossing = false;
    m_readAhead = false;
    m_audio = 0;
    m_channel = 0;
    m_length = 0;
    m_frameSkip = 0;
    m_time = FrameTime{};
    // Zeroed as new, so that no byte of an earlier recording can show through.
    std::memset(m_unit.get(), 0, kForwardCapacity);
}

void CRecordReader::Reset() {
    m_size = 0;
    m_position = 0;
    m_seekTarget = 0;
    m_backwards = false;
    m_blockLoaded = false;
    m_timeCached = false;
    DiscardPartial();
}

int CRecordReader::IsOpen() const {
    return m_source != nullptr;
}

int CRecordReader::SetPosition(uint64_t p) {
    if (p >= m_size) return 0;
    m_position = p;
    // Bytes collected before the jump do not belong with the bytes after it.
    DiscardPartial();
    return 1;
}

void CRecordReader::SeekToEnd() {
    m_position = m_size & kBlockMask;
    DiscardPartial();
}

void CRecordReader::DiscardPartial() {
    m_inUnit = false;
    m_unitLength = 0;
    m_collected = 0;
    m_ringWrite = 0;
    m_pending = false;
    m_scanRegister = kRegisterEmpty;
}

CRecordReader::BlockStatus CRecordReader::LoadBlock(uint64_t blockStart, bool backwards) {
    if (!m_blockLoaded || m_blockStart != blockStart) {
        m_blockLoaded = false;
        // Plain blocks are scanned where the source holds them; swapped ones in a copy.
        const uint8_t* view = m_source->View(blockStart, kBlockSize);
        if (view && !m_byteSwapped) {
            m_data = view;
            // The next block, likely read next, on its way to the cache while this one is
            // scanned. Prefetches never fault, wherever they point.
            for (uint32_t line = 0; line < kBlockSize; line += 64)
                __builtin_prefetch(view + kBlockSize + line);
        } else if (view) {
            CopySwappingWordBytes(m_block, view, kBlockSize);
            m_data = m_block;
        } else {
            if (m_source->ReadAt(blockStart, m_block, kBlockSize) != int64_t{kBlockSize}) {
                // A bad sector is a block like any other that cannot be used; only a block
                // reaching past the end is where the recording stops.
                if (blockStart + kBlockSize > m_size) return BlockStatus::ReadFailed;
                ++m_unreadableBlocks;
                return BlockStatus::Unreadable;
            }
            if (m_byteSwapped) SwapWordBytes(m_block, kBlockSize);
            m_data = m_block;
        }
        if (UsesOldStyleBlocks(m_format)) {
            uint8_t header[kBlockHeaderSize];  // parsing clears its audio bits
            std::memcpy(header, m_data, kBlockHeaderSize);
            m_blockInfo = ParseOldStyleHeader(header);
        } else {
            m_blockInfo = ParseNewStyleHeader(m_data, m_bigEndian, false);
            if (m_blockInfo.valid) {
                if (!m_timeCached || m_cachedSeconds != m_blockInfo.seconds) {
                    m_cachedTime = LocalFrameTime(m_blockInfo.seconds);
                    m_cachedSeconds = m_blockInfo.seconds;
                    m_timeCached = true;
                }
                m_blockInfo.time = m_cachedTime;
            }
        }
        m_blockStart = blockStart;
        m_blockLoaded = true;
        if (m_observer) m_observer->OnBlock(blockStart, m_blockInfo);
    }
    const BlockHeaderInfo& info = m_blockInfo;
    // Attributes come from accepted headers only: a foreign block's byte 6 is no frameSkip.
    if (!info.valid) return BlockStatus::Invalid;
    m_time = info.time;
    if (UsesOldStyleBlocks(m_format)) {
        if (info.audio) return BlockStatus::Audio;
        m_frameSkip = info.frameSkip;
        m_channelMask = info.channelMask;
        return BlockStatus::Ok;
    }
    m_frameSkip = info.frameSkip;
    m_channelMask = backwards && m_bigEndian ? 0 : info.channelMask;
    return BlockStatus::Ok;
}

uint32_t CRecordReader::DeliverAudioBlock(uint8_t* buffer) {
    std::memcpy(buffer, m_data + kBlockHeaderSize, kBlockPayloadSize);
    m_audio = 1;
    m_channel = 0;
    m_length = kBlockPayloadSize;
    return kBlockPayloadSize;
}

void CRecordReader::AppendForward(const uint8_t* bytes, size_t n) {
    if (!m_inUnit) return;
    const size_t take = std::min<size_t>(n, kForwardCapacity - m_unitLength);
    if (m_unitLength < m_collectCapacity)
        std::memcpy(m_collect + m_unitLength, bytes,
                    std::min<size_t>(take, m_collectCapacity - m_unitLength));
    m_unitLength += static_cast<uint32_t>(take);
}

void CRecordReader::OpenForwardUnit(uint8_t type) {
    m_inUnit = true;
    m_collect[0] = 0;
    m_collect[1] = 0;
    m_collect[2] = 1;
    m_collect[3] = type;
    m_unitLength = 4;
    m_scanRegister = 0x00000100u | type;
}

void CRecordReader::OpenBackwardUnit() {
    m_inUnit = true;
    m_collected = 0;
    m_ringWrite = 0;
}

// Feeds bytes [offset, block end) through the register one at a time. Returns the index
// after the byte that completed a start code, or the block size.
size_t CRecordReader::ScanForwardReference(size_t offset, uint8_t maxType, bool* found) {
    uint32_t reg = m_scanRegister;
    for (size_t i = offset; i < kBlockSize; ++i) {
        const uint8_t b = m_data[i];
        reg = (reg << 8) | b;
        if (m_inUnit && m_unitLength < kForwardCapacity) {
            if (m_unitLength < m_collectCapacity) m_collect[m_unitLength] = b;
            ++m_unitLength;
        }
        if (IsForwardStart(reg, maxType)) {
            m_scanRegister = reg;
            *found = true;
            return i + 1;
        }
    }
    m_scanRegister = reg;
    *found = false;
    return kBlockSize;
}

// Same result as the reference: the first three bytes may complete a start code begun in
// earlier bytes (held in the register); after them a match lies wholly inside the span.
size_t CRecordReader::ScanForwardFast(size_t offset, uint8_t maxType, bool* found) {
    uint32_t reg = m_scanRegister;
    size_t i = offset;
    const size_t head = std::min<size_t>(offset + 3, kBlockSize);
    for (; i < head; ++i) {
        const uint8_t b = m_data[i];
        reg = (reg << 8) | b;
        if (m_inUnit && m_unitLength < kForwardCapacity) {
            if (m_unitLength < m_collectCapacity) m_collect[m_unitLength] = b;
            ++m_unitLength;
        }
        if (IsForwardStart(reg, maxType)) {
            m_scanRegister = reg;
            *found = true;
            return i + 1;
        }
    }
    if (i == kBlockSize) {
        m_scanRegister = reg;
        *found = false;
        return kBlockSize;
    }
    const size_t span = kBlockSize - offset;
    const size_t k = FindUnitStartCode(m_data + offset, span, maxType);
    *found = k < span;
    const size_t end = *found ? offset + k + 1 : kBlockSize;
    AppendForward(m_data + i, end - i);
    m_scanRegister = LoadBigEndian32(m_data + end - 4);
    return end;
}

// One byte of a backward scan: into the register from the low end and, while a unit is
// being collected, into the ring below its write index.
uint32_t CRecordReader::FeedBackward(uint8_t b, uint32_t reg) {
    if (m_inUnit) {
        m_ringWrite = (m_ringWrite - 1) & kRingMask;
        m_unit[m_ringWrite] = b;
        ++m_collected;
    }
    return (reg << 8) | b;
}

// Feeds bytes index, index-1, ... down to the end of the header. Returns the index of the
// first byte of a start code read backwards.
int CRecordReader::ScanBackwardReference(int index, uint8_t maxType, bool* found) {
    uint32_t reg = m_scanRegister;
    for (int i = index; i >= static_cast<int>(kBlockHeaderSize); --i) {
        reg = FeedBackward(m_data[i], reg);
        if (IsBackwardStart(reg, maxType)) {
            m_scanRegister = reg;
            *found = true;
            return i;
        }
    }
    m_scanRegister = reg;
    *found = false;
    return -1;
}

// Writes bytes in stream order below the ring's write index, as the byte loop would.
void CRecordReader::AppendBackward(const uint8_t* bytes, size_t n) {
    if (!m_inUnit || n == 0) return;
    m_ringWrite = static_cast<uint32_t>((m_ringWrite - n) & kRingMask);
    const size_t first = std::min<size_t>(n, kMaxVideoUnit - m_ringWrite);
    std::memcpy(m_unit.get() + m_ringWrite, bytes, first);
    std::memcpy(m_unit.get(), bytes + first, n - first);
    m_collected += n;
}

// Same result as the reference: the first three bytes may be the first of a start code whose
// other bytes were scanned before; below them a match lies wholly inside the span.
int CRecordReader::ScanBackwardFast(int index, uint8_t maxType, bool* found) {
    constexpr int lo = static_cast<int>(kBlockHeaderSize);
    uint32_t reg = m_scanRegister;
    int i = index;
    for (; i > index - 3 && i >= lo; --i) {
        reg = FeedBackward(m_data[i], reg);
        if (IsBackwardStart(reg, maxType)) {
            m_scanRegister = reg;
            *found = true;
            return i;
        }
    }
    if (i < lo) {
        m_scanRegister = reg;
        *found = false;
        return -1;
    }
    const size_t span = static_cast<size_t>(index - lo + 1);
    const size_t k = FindLastUnitStartCode(m_data + lo, span, maxType);
    *found = k < span;
    const int stop = *found ? lo + static_cast<int>(k) : lo;
    AppendBackward(m_data + stop, static_cast<size_t>(i - stop + 1));
    m_scanRegister = (uint32_t{m_data[stop + 3]} << 24) | (uint32_t{m_data[stop + 2]} << 16) |
                     (uint32_t{m_data[stop + 1]} << 8) | m_data[stop];
    return *found ? stop : -1;
}

uint32_t CRecordReader::FinishForwardUnit(uint8_t* buffer) {
    const uint32_t length = m_unitLength - 4;  // the start code that ended it
    const uint8_t type = m_collect[3];
    uint32_t n;
    if (!UsesOldStyleBlocks(m_format) && IsAudioType(type)) {
        // Start code and two header bytes are not samples; a unit without samples has
        // nothing to deliver.
        if (length <= 6) return 0;
        n = length - 6;
        std::memmove(buffer, m_collect + 6, n);
        m_audio = 1;
        m_channel = type - kTypeAudio0;
    } else {
        n = length;
        m_audio = 0;
        m_channel = n > 4 ? ReaderChannel(m_format, m_collect[4]) : 0;
        if (m_collect != buffer) std::memcpy(buffer, m_collect, n);
    }
    m_length = n;
    return n;
}

uint32_t CRecordReader::FinishBackwardUnit(uint8_t* buffer) {
    // The last bytes written are the first of the unit; a cut unit keeps its first 131072.
    const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(m_collected, kMaxVideoUnit));
    const uint8_t* ring = m_unit.get();
    auto byteAt = [&](uint32_t i) { return ring[(m_ringWrite + i) & kRingMask]; };
    auto copy = [&](uint32_t skip, uint32_t count) {
        const uint32_t start = (m_ringWrite + skip) & kRingMask;
        const uint32_t first = std::min(count, kMaxVideoUnit - start);
        std::memcpy(buffer, ring + start, first);
        std::memcpy(buffer + first, ring, count - first);
    };
    const uint8_t type = byteAt(3);
    uint32_t n;
    if (!UsesOldStyleBlocks(m_format) && IsAudioType(type)) {
        if (length <= 6) return 0;
        n = length - 6;
        copy(6, n);
        m_audio = 1;
        m_channel = type - kTypeAudio0;
    } else {
        n = length;
        copy(0, n);
        m_audio = 0;
        m_channel = n > 4 ? ReaderChannel(m_format, byteAt(4)) : 0;
    }
    m_length = n;
    return n;
}

uint32_t CRecordReader::ReadNext(uint8_t* buffer) {
    return buffer ? ReadForward(buffer) : 0;
}

uint32_t CRecordReader::ReadPrevious(uint8_t* buffer) {
    return buffer ? ReadBackward(buffer) : 0;
}

uint32_t CRecordReader::ReadForward(uint8_t* buffer) {
    m_skippedBlock = 0;
    if (m_backwards) {
        DiscardPartial();
        m_backwards = false;
    }
    if (!m_source) return 0;
    const bool oldStyle = UsesOldStyleBlocks(m_format);
    const uint8_t maxType = oldStyle ? kOldStyleMaxType : kNewStyleMaxType;
    if (oldStyle) {
        m_collect = m_unit.get();
        m_collectCapacity = kForwardCapacity;
    } else {
        m_collect = buffer;
        m_collectCapacity = kMaxVideoUnit;
    }
    const uint64_t scanFrom = m_pending ? m_pendingPos + 1 : m_position;
    uint64_t blockStart = scanFrom & kBlockMask;
    BlockStatus status = LoadBlock(blockStart, false);
    if (status == BlockStatus::ReadFailed) return 0;  // nothing consumed
    if (m_pending) {
        m_pending = false;
        OpenForwardUnit(m_pendingType);
    }
    size_t offset = std::max<size_t>(scanFrom - blockStart, kBlockHeaderSize);
    for (;;) {
        switch (status) {
            case BlockStatus::ReadFailed:
                m_position = blockStart;
                if (!oldStyle) DiscardPartial();
                return 0;
            case BlockStatus::Invalid:
            case BlockStatus::Unreadable:
                m_position = blockStart + kBlockSize;
                if (status == BlockStatus::Invalid && m_bulkCrossing)
                    m_position = CrossForward(m_position);
                if (!oldStyle) DiscardPartial();
                m_skippedBlock = 1;
                return 0;
            case BlockStatus::Audio:
                // The partial video unit waits for the next video block.
                m_position = blockStart + kBlockSize;
                return DeliverAudioBlock(buffer);
            case BlockStatus::Ok:
                break;
        }
        bool found = false;
        const size_t end = m_referenceScan ? ScanForwardReference(offset, maxType, &found)
                                           : ScanForwardFast(offset, maxType, &found);
        if (!found) {
            blockStart += kBlockSize;
            status = LoadBlock(blockStart, false);
            offset = kBlockHeaderSize;
            continue;
        }
        const uint8_t type = m_data[end - 1];
        if (m_inUnit) {
            if (uint32_t n = FinishForwardUnit(buffer)) {
                const uint64_t typePos = blockStart + end - 1;
                m_inUnit = false;
                m_pending = true;
                m_pendingType = type;
                m_pendingPos = typePos;
                // Advance by one, back by four: the position names the start code just seen.
                m_position = typePos + 1 - 4;
                return n;
            }
        }
        OpenForwardUnit(type);
        offset = end;
    }
}

uint32_t CRecordReader::ReadBackward(uint8_t* buffer) {
    m_skippedBlock = 0;
    if (!m_backwards) {
        DiscardPartial();
        m_backwards = true;
    }
    if (!m_source) return 0;
    const bool oldStyle = UsesOldStyleBlocks(m_format);
    const uint8_t maxType = oldStyle ? kOldStyleMaxType : kNewStyleMaxType;
    // The scan starts on the byte below this one, outside block headers.
    const uint64_t from = m_pending ? m_pendingPos : m_position;
    if (from == 0) return 0;
    uint64_t next = from - 1;
    if ((next & (kBlockSize - 1)) < kBlockHeaderSize) {
        if (next < kBlockSize) {
            m_position = 0;
            DiscardPartial();
            return 0;
        }
        next = (next & kBlockMask) - 1;
    }
    uint64_t blockStart = next & kBlockMask;
    BlockStatus status = LoadBlock(blockStart, true);
    if (status == BlockStatus::ReadFailed) return 0;
    if (m_pending) {
        m_pending = false;
        OpenBackwardUnit();
        m_scanRegister = (uint32_t{m_pendingType} << 24) | 0x00010000u;
    }
    int index = static_cast<int>(next - blockStart);
    for (;;) {
        switch (status) {
            case BlockStatus::ReadFailed:
                m_position = blockStart + kBlockSize;
                if (!oldStyle) DiscardPartial();
                return 0;
            case BlockStatus::Invalid:
            case BlockStatus::Unreadable:
                // The next backward read goes before the bad block.
                m_position = blockStart;
                if (status == BlockStatus::Invalid && m_bulkCrossing)
                    m_position = CrossBackward(m_position);
                if (!oldStyle) DiscardPartial();
                m_skippedBlock = 1;
                return 0;
            case BlockStatus::Audio:
                m_position = blockStart;
                return DeliverAudioBlock(buffer);
            case BlockStatus::Ok:
                break;
        }
        bool found = false;
        const int at = m_referenceScan ? ScanBackwardReference(index, maxType, &found)
                                       : ScanBackwardFast(index, maxType, &found);
        if (!found) {
            if (blockStart == 0) {
                m_position = 0;
                DiscardPartial();
                return 0;
            }
            blockStart -= kBlockSize;
            status = LoadBlock(blockStart, true);
            index = static_cast<int>(kBlockSize) - 1;
            continue;
        }
        const uint8_t type = static_cast<uint8_t>(m_scanRegister >> 24);
        if (m_inUnit) {
            if (uint32_t n = FinishBackwardUnit(buffer)) {
                const uint64_t first = blockStart + static_cast<uint64_t>(at);
                m_inUnit = false;
                m_pending = true;
                m_pendingType = type;
                m_pendingPos = first;
                // Back one more, forward five: the next backward read starts on the type byte.
                m_position = first - 1 + 5;
                return n;
            }
        }
        OpenBackwardUnit();
        index = at - 1;
    }
}

const uint8_t* CRecordReader::BulkBytes(uint64_t at, size_t n, size_t* got) {
    if (const uint8_t* view = m_source->View(at, n)) {
        *got = n;
        return view;
    }
    if (!m_bulk) m_bulk.reset(new uint8_t[kCrossChunk]);
    const int64_t read = m_source->ReadAt(at, m_bulk.get(), n);
    *got = read > 0 ? static_cast<size_t>(read) : 0;
    return m_bulk.get();
}

void CRecordReader::ReportFailing(const uint8_t* block, uint64_t blockStart) {
    uint8_t header[kBlockHeaderSize];
    std::memcpy(header, block, kBlockHeaderSize);
    if (m_byteSwapped) SwapWordBytes(header, kBlockHeaderSize);
    m_observer->OnBlock(blockStart, UsesOldStyleBlocks(m_format)
                                        ? ParseOldStyleHeader(header)
                                        : ParseNewStyleHeader(header, m_bigEndian, false));
}

uint64_t CRecordReader::CrossForward(uint64_t from) {
    // Whole blocks only: a read reaching past the end is the end's to report.
    const uint64_t end = std::min(m_size & kBlockMask, from + kCrossingBytes);
    const HeaderCheck check = HeaderCheckFor(m_format, m_byteSwapped);
    uint64_t at = from;
    while (at < end) {
        const uint64_t chunkEnd = std::min(end, (at & ~(kCrossChunk - 1)) + kCrossChunk);
        const size_t want = static_cast<size_t>(chunkEnd - at);
        size_t got = 0;
        const uint8_t* blocks = BulkBytes(at, want, &got);
        // What could not be had in bulk (a bad sector) goes block by block from there.
        const size_t count = got / kBlockSize;
        const size_t failing = FirstPassingBlock(blocks, count, check);
        if (m_observer)
            for (size_t i = 0; i < failing; ++i)
                ReportFailing(blocks + i * kBlockSize, at + i * kBlockSize);
        at += failing * kBlockSize;
        if (failing < want / kBlockSize) break;
    }
    // The views are gone: the block last loaded is read again when next wanted.
    m_blockLoaded = false;
    return at;
}

uint64_t CRecordReader::CrossBackward(uint64_t to) {
    const uint64_t low = to > kCrossingBytes ? to - kCrossingBytes : 0;
    const HeaderCheck check = HeaderCheckFor(m_format, m_byteSwapped);
    uint64_t at = to;  // the blocks from here on are known to fail
    while (at > low) {
        const uint64_t chunkStart = std::max(low, (at - 1) & ~(kCrossChunk - 1));
        const size_t want = static_cast<size_t>(at - chunkStart);
        size_t got = 0;
        const uint8_t* blocks = BulkBytes(chunkStart, want, &got);
        // The blocks next to `at` are the last of the chunk: all of it, or block by block.
        if (got < want) break;
        const size_t count = want / kBlockSize;
        const size_t passing = LastPassingBlock(blocks, count, check);
        const size_t lowest = passing == count ? 0 : passing + 1;
        if (m_observer)
            for (size_t i = count; i-- > lowest;)
                ReportFailing(blocks + i * kBlockSize, chunkStart + i * kBlockSize);
        at = chunkStart + lowest * kBlockSize;
        if (passing != count) break;
    }
    m_blockLoaded = false;
    return at;
}

int CRecordReader::SetSeekTarget(uint64_t p) {
    if (m_size == 0 || p >= m_size) return 0;
    m_seekTarget = p;
    return 1;
}

uint32_t CRecordReader::SeekRead(uint8_t* buffer) {
    DiscardPartial();
    if (!buffer || !m_source || m_size == 0 || m_seekTarget >= m_size - 1) return 0;
    m_position = m_seekTarget & kBlockMask;
    // Audio on the way is consumed, not delivered; every read moves on or fails.
    for (;;) {
        const uint32_t n = ReadForward(buffer);
        if (n == 0) return 0;
        if (!m_audio) return n;
    }
}

int CRecordReader::CurrentTime(FrameTime* time) const {
    if (!m_source || !m_time.IsValid()) return 0;
    if (time) *time = m_time;
    return 1;
}

bool CRecordReader::ClipSpan(uint64_t from, uint64_t to, uint64_t size, uint64_t* begin,
                             uint64_t* end) {
    if (from >= to || to >= size) return false;
    const uint64_t first = from & kBlockMask;
    const uint64_t last = (to + kBlockSize - 1) & kBlockMask;  // to < size, so no overflow
    if (last - first > kMaxClipBytes) return false;
    // A trailing partial block can never be read: the clip ends at the last whole block.
    const uint64_t stop = std::min(last, size & kBlockMask);
    if (stop <= first) return false;
    *begin = first;
    *end = stop;
    return true;
}

bool CRecordReader::IsSource(const std::string& path) const {
    return IsSameFile(m_sourceFd, path);
}

int CRecordReader::SaveClip(uint64_t from, uint64_t to, const std::string& path,
                            ClipObserver* observer) {
    uint64_t begin = 0, end = 0;
    if (!m_source || !ClipSpan(from, to, m_size, &begin, &end)) return 0;
    if (IsSource(path)) {
        errno = EINVAL;
        return 0;
    }
    // The copy moves the source's window, under the block the reader holds in place.
    m_blockLoaded = false;
    AtomicFileWriter out;
    if (!out.Create(path, nullptr)) return 0;
    std::vector<uint8_t> chunk(kClipChunk);
    for (uint64_t at = begin; at < end;) {
        if (observer && observer->Stop()) {
            errno = ECANCELED;
            return 0;
        }
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kClipChunk, end - at));
        if (m_source->ReadAt(at, chunk.data(), n) != static_cast<int64_t>(n)) return 0;
        // Clips are always stored in plain byte order.
        if (m_byteSwapped) SwapWordBytes(chunk.data(), n);
        if (!out.Write(chunk.data(), n, nullptr)) return 0;
        at += n;
        if (observer) observer->Progress(at - begin, end - begin);
    }
    return out.Commit(nullptr) ? 1 : 0;
}

namespace {

// The decode buffer a picture builds on, as the decoder keys it.
int PictureKey(int format, uint8_t byte4) {
    if (format == ZK_ZKN) return 0;
    if (format == ZK_ZK4) return (byte4 & 7) >= 4 ? 0 : byte4 & 7;
    return byte4 & 15;
}

}  // namespace

uint64_t CRecordReader::CleanClipStart(uint64_t from, uint64_t to) {
    uint64_t begin = from & kBlockMask;
    if (!m_source || from >= to || to > m_size) return begin;
    const uint64_t end = std::min((to + kBlockSize - 1) & kBlockMask, m_size & kBlockMask);
    uint64_t floor = begin > kCleanStartBytes ? begin - kCleanStartBytes : 0;
    if (end > kMaxClipBytes) floor = std::max(floor, end - kMaxClipBytes);
    std::unique_ptr<uint8_t[]> unit(new uint8_t[kMaxVideoUnit]);
    // One move back: the cameras' full pictures lie at different moments, so some camera's
    // pictures of changes always come first in the blocks before them; going back for those
    // too would only end at the bound. What the marks span decodes from full pictures inside
    // the clip, and a player that shows only exact pictures starts every camera on one.
    {
        // The cameras whose first picture from begin codes only its changes.
        uint16_t seen = 0, partial = 0;
        SetPosition(begin);
        const uint64_t scanEnd = std::min(to, std::max(from, begin) + kCleanStartBytes);
        while (m_position < scanEnd && seen != 0xFFFF) {
            const uint32_t n = ReadForward(unit.get());
            if (n == 0 && m_skippedBlock) continue;
            if (n == 0) break;
            if (m_audio || n < 5) continue;
            const uint16_t bit = uint16_t(1u << PictureKey(m_format, unit[4]));
            if (seen & bit) continue;
            seen |= bit;
            if (!IsFullPicture(m_format, unit[3], unit[4])) partial |= bit;
        }
        if (!partial) return begin;
        // Back from begin to each such camera's previous full picture.
        SetPosition(begin);
        uint64_t earliest = begin;
        uint16_t wanted = partial;
        while (wanted) {
            const uint32_t n = ReadBackward(unit.get());
            if (m_position < floor) break;
            if (n == 0 && m_skippedBlock) continue;
            if (n == 0) break;
            if (m_audio || n < 5) continue;
            const uint16_t bit = uint16_t(1u << PictureKey(m_format, unit[4]));
            if ((wanted & bit) && IsFullPicture(m_format, unit[3], unit[4])) {
                wanted &= static_cast<uint16_t>(~bit);
                // The reader stands on the type byte of the unit's start code.
                earliest = std::min(earliest, m_position >= 4 ? m_position - 4 : 0);
            }
        }
        const uint64_t next = earliest & kBlockMask;
        if (next < begin && next >= floor) begin = next;
    }
    return begin;
}

}  // namespace quorvan
