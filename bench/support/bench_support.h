// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the benchmark programs share: timing whole commands against their peers, reading a
// command's output back, and recordings made large by writing a small one's units again.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "media/record_reader.h"
#include "media/record_writer.h"

namespace quorvan::bench {

// Wall time of the program with stdout to `out`, or a negative value when it could not run
// or failed (said on stderr after `who`, the benchmark's name).
double TimedRun(const char* who, const std::vector<std::string>& args, const char* out);

// Best wall time of each command over the rounds, the commands taking turns so that a busy
// moment hits them all; output to /dev/null.
bool BestOf(const char* who, int rounds, const std::vector<std::vector<std::string>>& commands,
            std::vector<double>* best);

std::string ReadText(const std::string& path);
uint64_t FileSize(const std::string& path);

// The units of a ZKC recording, read from its start on every pass.
class UnitRepeater {
  public:
    bool Open(const std::string& source);
    // One pass into `writer`; `written` hears of each unit written and whether it was a
    // picture (the writer's clock can count them). The units read, or -1 when a write failed.
    int64_t Pass(RecordWriter& writer, const std::function<void(bool picture)>& written);

  private:
    CRecordReader m_reader;
    std::vector<uint8_t> m_unit;
};

}  // namespace quorvan::bench
