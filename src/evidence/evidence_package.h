// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An evidence package: a new folder that hands a span of a recording over with proof of
// where it came from. original/ holds the span's blocks as read from the source (and, for a
// drive, a copy in plain byte order that plays as a file), video/ a playable MP4 per exported
// channel, snapshots/ the first, middle and last picture of each, manifest.json the facts and
// every file's SHA-256, SHA256SUMS the same for sha256sum -c, report.html a page a person
// reads, and with a key manifest.json.sig, an Ed25519 signature of the manifest. The folder is
// built under a temporary name beside its place and renamed there when complete.

#include <cstdint>
#include <string>
#include <vector>

#include "frame/frame_model.h"

namespace quorvan {

struct EvidenceRequest {
    std::string input;
    bool isDrive = false;
    int videoFormat = kConfiguredVideoFormat;
    int audioFormat = kConfiguredAudioFormat;
    int sampleRate = kConfiguredSampleRate;

    // Block times as field seconds (zrf's ParseTime); -1: that end open.
    int64_t fromSeconds = -1;
    int64_t toSeconds = -1;
    // Or the player's marks: bytes [fromByte, toByte) of the source (toByte 0: no marks).
    uint64_t fromByte = 0;
    uint64_t toByte = 0;

    // What video/ and snapshots/ show: one channel, channels 0 .. gridCells-1 in one grid,
    // or each channel of the span in a file of its own.
    int channel = 0;
    int gridCells = 0;
    bool allChannels = false;
    std::vector<int> channels;  // several chosen channels, each in a file of its own

    std::string note;
    std::string signingKey;  // an Ed25519 private key in PEM; empty: unsigned
    std::string output;      // the folder to make
    bool replace = false;    // an existing package (or an empty folder) there may be replaced
    std::string toolName = "zrf evidence";
    std::string toolVersion;
};

// Called on the thread that builds the package.
class EvidenceObserver {
  public:
    virtual ~EvidenceObserver() = default;
    virtual void Progress(uint64_t done, uint64_t total) = 0;
    virtual bool Stop() = 0;
};

struct EvidenceResult {
    std::string folder;              // the package, once made
    std::vector<std::string> files;  // its files, relative
    std::string sourceSha256;
    uint64_t firstByte = 0, endByte = 0;
    std::string firstTime, lastTime;
    std::vector<std::string> notes;  // what was left out, such as a channel without pictures
};

// Builds the package. False with the reason on failure or when stopped: nothing is left
// then, and a folder that was at the output stays as it was.
bool MakeEvidencePackage(const EvidenceRequest& request, EvidenceObserver* observer,
                         EvidenceResult* result, std::string* reason);

// How a package checks out: one line per file, and whether everything held.
struct VerifyLine {
    std::string status;  // "ok", "changed", "missing", "extra"
    std::string what;    // the file (or "signature", "source")
    std::string detail;
};
struct VerifyOptions {
    std::string source;     // re-read this source's span and check source.sha256
    std::string publicKey;  // check the signature with this key rather than the manifest's
};
bool VerifyEvidencePackage(const std::string& folder, const VerifyOptions& options,
                           std::vector<VerifyLine>* lines, std::string* reason);

}  // namespace quorvan
