// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/local_recorder_part.h"

#include "media/local_recorder.h"

namespace quorvan {

namespace {

class LocalRecorderAdapter final : public LocalRecorderPart {
  public:
    explicit LocalRecorderAdapter(MessageSink* messages) : m_recorder(messages) {}

    void Setup(int sourceLayout, int format, int layoutCells) override {
        m_recorder.Setup(sourceLayout, format, layoutCells);
    }
    // A local recording never replaces a file: one of the same second, made by another
    // window or by zrf record, keeps its name and this one takes the next free one.
    int Start(const std::string& path) override {
        return m_recorder.Start(path, nullptr, RecordingFileRule{CreateMode::FreeName, false});
    }
    void Stop() override { m_recorder.Stop(); }
    int IsRecording() const override { return m_recorder.IsRecording(); }
    uint64_t BytesWritten() const override { return m_recorder.BytesWritten(); }
    std::string Path() const override { return m_recorder.Path(); }
    int WriteVideo(uint8_t* unit, uint32_t n) override { return m_recorder.WriteVideo(unit, n); }
    int WriteAudio(const uint8_t* samples, uint32_t n) override {
        return m_recorder.WriteAudio(samples, n);
    }

  private:
    CLocalRecorder m_recorder;
};

}  // namespace

std::unique_ptr<LocalRecorderPart> MakeLocalRecorderPart(MessageSink* messages) {
    return std::make_unique<LocalRecorderAdapter>(messages);
}

}  // namespace quorvan
