// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/build_configuration.h"

#include <string>

namespace quorvan {

namespace {

// Turns two format names into the numeric codes the engine is configured with. Both lookups pass
// through CodeOrReport, which keeps a code of zero or more and otherwise shows the given message
// and substitutes 0, so two unknown names give two messages and still a full structure.
int CodeOrReport(int code, std::string_view unknownText, MessageSink& sink) {
    if (code >= 0) return code;
    sink.Show({std::string(unknownText), {}, {}});
    return 0;
}

}  // namespace

BuildConfiguration ResolveBuildConfiguration(std::string_view videoFormatName,
                                             std::string_view audioFormatName, MessageSink& sink) {
    BuildConfiguration c;
    c.videoFormat =
        CodeOrReport(VideoFormatFromName(videoFormatName), kUnknownVideoFormatMessage, sink);
    c.audioFormat =
        CodeOrReport(AudioFormatFromName(audioFormatName), kUnknownAudioFormatMessage, sink);
    return c;
}

BuildConfiguration ResolveBuildConfiguration(MessageSink& sink) {
    return ResolveBuildConfiguration(kBuildVideoFormatName, kBuildAudioFormatName, sink);
}

}  // namespace quorvan
