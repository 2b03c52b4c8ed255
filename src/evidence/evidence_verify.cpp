// SPDX-License-Identifier: GPL-3.0-or-later
// The check of a package: every file against the manifest and SHA256SUMS, nothing more in
// the folder, the signature, and with the source at hand its bytes in the span.

#include <sys/stat.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "evidence/evidence_crypto.h"
#include "evidence/evidence_package.h"
#include "evidence/evidence_span.h"
#include "media/record_reader.h"

namespace quorvan {

namespace {

namespace fs = std::filesystem;

// Checks a package folder against its own lists and, on request, against the source it was cut
// from. VerifyEvidencePackage first reads manifest.json, without which nothing else can be judged,
// then SHA256SUMS, and hashes each expected file once to compare it with both. Leftover files, the
// signature and the source's bytes follow. Findings go out as lines, and one that is not "ok"
// makes the result false. The reason is set only when the check stops early, so a false result
// with the reason untouched means the check ran to its end.
constexpr uint64_t kMaxManifest = 16u << 20;

// A path the package may name: relative, inside it, plain. Anything else is never opened.
bool SafeRelative(const std::string& path) {
    // A zero byte would cut the name short in the C calls that take it, and a newline cannot stand
    // in a line of SHA256SUMS.
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string::npos ||
        path.find('\n') != std::string::npos || path.find('\\') != std::string::npos)
        return false;
    std::stringstream parts(path);
    std::string part;
    // An empty part catches a doubled slash, as in "a//b".
    while (std::getline(parts, part, '/'))
        if (part.empty() || part == "." || part == "..") return false;
    // The loop does not see a slash at the end: "a/" yields just the part "a", so it is refused
    // here.
    return path.back() != '/';
}

bool ReadFile(const std::string& path, uint64_t limit, std::string* bytes) {
    struct stat info {};
    // lstat does not follow a link, so a link under this name is refused instead of its target
    // being read. The size is tested before the read to bound the memory used; a file of exactly
    // the limit passes.
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || uint64_t(info.st_size) > limit)
        return false;
    std::ifstream in(path, std::ios::binary);
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return bool(in) || in.eof();
}

// The package's regular files, relative; links and other things count too, as themselves.
void ListFiles(const std::string& folder, std::vector<std::string>* files) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        // Plain directories are walked, not listed, so an empty one leaves no trace. A link to a
        // directory is listed and not entered.
        if (it->is_directory(error) && !it->is_symlink(error)) continue;
        files->push_back(fs::relative(it->path(), folder, error).string());
    }
}

}  // namespace

bool VerifyEvidencePackage(const std::string& folder, const VerifyOptions& options,
                           std::vector<VerifyLine>* lines, std::string* reason) {
    bool allHold = true;
    // Any status but "ok" fails the package, so an extra file counts as much as a changed one.
    auto line = [&](const std::string& status, const std::string& what,
                    const std::string& detail = {}) {
        lines->push_back({status, what, detail});
        if (status != "ok") allHold = false;
    };
    struct stat info {};
    // stat follows links here, so the package folder itself may be reached through one.
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *reason = "not a folder";
        return false;
    }
    std::string manifestBytes;
    if (!ReadFile(folder + "/manifest.json", kMaxManifest, &manifestBytes)) {
        line("missing", "manifest.json");
        *reason = "no manifest.json";
        return false;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray(manifestBytes.data(), qsizetype(manifestBytes.size())), &parseError);
    const QJsonObject manifest = document.object();
    // A document that is an array gives an empty object and so fails on the format as well.
    if (document.isNull() || manifest.value("format").toString() != "quorvan-evidence") {
        line("changed", "manifest.json", "not an evidence manifest");
        *reason = "manifest.json is not an evidence manifest";
        return false;
    }

    // What each list says of every file.
    std::map<std::string, std::string> fromManifest, fromSums;
    std::map<std::string, uint64_t> sizes;
    for (const QJsonValue& value : manifest.value("files").toArray()) {
        const QJsonObject file = value.toObject();
        const std::string path = file.value("path").toString().toStdString();
        if (!SafeRelative(path)) {
            line("changed", "manifest.json", "names a path outside the package");
            continue;
        }
        // A path listed twice keeps its last entry, here and in SHA256SUMS below.
        fromManifest[path] = file.value("sha256").toString().toStdString();
        sizes[path] = uint64_t(file.value("size").toDouble(-1));
    }
    std::string sums;
    bool haveSums = ReadFile(folder + "/SHA256SUMS", kMaxManifest, &sums);
    if (!haveSums) line("missing", "SHA256SUMS");
    std::stringstream sumLines(sums);
    std::string text;
    while (std::getline(sumLines, text)) {
        // The shortest valid line is 67 characters: 64 of hash, two separators and a name of one
        // character. The name therefore starts at index 66.
        if (text.empty()) continue;
        // "HASH  PATH" (text mode) or "HASH *PATH" (binary), as sha256sum writes.
        if (text.size() < 67 || (text[64] != ' ') || (text[65] != ' ' && text[65] != '*')) {
            line("changed", "SHA256SUMS", "a line that is not HASH  FILE");
            continue;
        }
        const std::string path = text.substr(66);
        if (!SafeRelative(path)) {
            line("changed", "SHA256SUMS", "names a path outside the package");
            continue;
        }
        fromSums[path] = text.substr(0, 64);
    }

    // The files the package should hold: the manifest's, and its own two that only
    // SHA256SUMS lists. A file is judged by the manifest; where SHA256SUMS alone disagrees,
    // SHA256SUMS is what changed.
    std::set<std::string> expected;
    for (const auto& [path, hash] : fromManifest) expected.insert(path);
    for (const char* own : {"manifest.json", "manifest.json.sig"})
        if (fromSums.count(own)) expected.insert(own);
    std::vector<std::string> sumsWrong;
    // A file that only SHA256SUMS names is not looked up on disk as expected; if it is there, it
    // also turns up as extra below.
    for (const auto& [path, hash] : fromSums)
        if (!expected.count(path)) sumsWrong.push_back(path + " is not in the manifest");
    for (const std::string& path : expected) {
        const bool own = path == "manifest.json" || path == "manifest.json.sig";
        const std::string full = folder + "/" + path;
        struct stat fileInfo {};
        // lstat again, so that a link put in a file's place is reported instead of its target
        // being hashed.
        if (lstat(full.c_str(), &fileInfo) != 0) {
            line("missing", path);
            continue;
        }
        if (!S_ISREG(fileInfo.st_mode)) {
            line("changed", path, "not a plain file");
            continue;
        }
        uint64_t size = 0;
        std::string why;
        const std::string actual = Sha256OfFile(full, &size, &why);
        if (actual.empty()) {
            line("changed", path, why);
            continue;
        }
        const auto listed = fromSums.find(path);
        if (own) {
            line(listed->second == actual ? "ok" : "changed", path);
            continue;
        }
        // Hash and size must both match the manifest. A file that fails here gets one line, and
        // its entry in SHA256SUMS is not compared.
        if (fromManifest[path] != actual || sizes[path] != size) {
            line("changed", path);
            continue;
        }
        line("ok", path);
        // If the manifest and the file agree on hash A but SHA256SUMS says B, the file stays "ok"
        // and SHA256SUMS gets the "changed" line, which still fails the package.
        if (haveSums && listed == fromSums.end())
            sumsWrong.push_back("no line for " + path);
        else if (haveSums && listed->second != actual)
            sumsWrong.push_back("the line for " + path + " does not match");
    }
    for (const std::string& wrong : sumsWrong) line("changed", "SHA256SUMS", wrong);
    const bool signedPackage = manifest.contains("signature");
    std::vector<std::string> present;
    ListFiles(folder, &present);
    std::sort(present.begin(), present.end());
    for (const std::string& path : present) {
        if (path == "SHA256SUMS" || path == "manifest.json" || expected.count(path)) continue;
        // A signature file that SHA256SUMS does not list is extra only when the manifest announces
        // no signature.
        if (path == "manifest.json.sig" && signedPackage) continue;
        line("extra", path);
    }

    // The signature: of the manifest's bytes, by the key given, else the manifest's own.
    std::string signature;
    const bool haveSignature = ReadFile(folder + "/manifest.json.sig", 4096, &signature);
    // Giving a key asks for a signature: an unsigned package then fails as missing one.
    if (signedPackage || haveSignature || !options.publicKey.empty()) {
        std::string key, why;
        if (!options.publicKey.empty()) {
            key = ReadPublicKeyPem(options.publicKey, &why);
            // An unreadable key is an error of the call and not a finding about the package, so it
            // ends the check with a reason.
            if (key.empty()) {
                *reason = options.publicKey + ": " + why;
                return false;
            }
        } else {
            // The manifest's own key shows that signature and manifest belong together, not who
            // signed.
            key =
                manifest.value("signature").toObject().value("public_key").toString().toStdString();
        }
        if (!haveSignature) {
            // A signature file that was expected already got its line in the loop above, so none
            // is added; the result is lowered directly.
            if (!expected.count("manifest.json.sig")) line("missing", "manifest.json.sig");
            allHold = false;
        } else if (key.empty())
            line("changed", "signature", "no public key");
        else if (!VerifyEd25519(key, manifestBytes, signature, &why))
            line("changed", "signature", why);
        else
            line("ok", "signature",
                 options.publicKey.empty()
                     ? "by the key in the manifest (give --pubkey to know whose)"
                     : "by " + options.publicKey);
    }

    if (!options.source.empty()) {
        const QJsonObject source = manifest.value("source").toObject();
        EvidenceSpan span;
        const bool isDrive = source.value("kind").toString() == "drive";
        span.firstByte = uint64_t(source.value("first_byte").toDouble());
        span.endByte = uint64_t(source.value("end_byte").toDouble());
        span.wraps = source.value("wraps").toBool();
        std::string why;
        auto file = OpenRecordingFile(options.source, isDrive, &why);
        if (!file) {
            *reason = options.source + ": " + why;
            return false;
        }
        // The size comes from the source at hand, not the manifest. A wrapped span turns at the
        // last whole block, so a source of another length can give other bytes for the same span.
        span.sourceSize = file->Size();
        Sha256 hash;
        // Checked before reading, since a span whose end is not past its start would read nothing
        // and still give a hash.
        bool read = span.firstByte % 4096 == 0 && span.endByte % 4096 == 0 &&
                    span.endByte <= span.WholeEnd() &&
                    (span.wraps ? span.firstByte < span.WholeEnd() : span.firstByte < span.endByte);
        if (read)
            read = ReadEvidenceSpan(
                *file, span,
                [&](const uint8_t* data, size_t n) {
                    // The sink does not stop the read, so only a read error can end it early.
                    hash.Update(data, n);
                    return true;
                },
                &why);
        else
            why = "the source is smaller than the span";
        // The hash means something only after a full read, so a failed read is reported first.
        if (!read)
            line("changed", "source", why);
        else if (hash.Hex() != source.value("sha256").toString().toStdString())
            line("changed", "source", "its bytes in the span differ from source.sha256");
        else
            line("ok", "source", options.source);
    }
    return allHold;
}

}  // namespace quorvan
