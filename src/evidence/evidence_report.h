// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// report.html: one page a person reads, with nothing loaded from elsewhere: the summary,
// the snapshots inline, the hashes and how to check them.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvan {

// Text for HTML: <, >, &, quotes escaped; bytes that are not UTF-8 become U+FFFD, and
// control characters other than tab and line end are left out.
std::string HtmlEscape(std::string_view text);

struct ReportFile {
    std::string path;
    uint64_t size = 0;
    std::string sha256;
};

struct ReportSnapshot {
    std::string caption;
    std::string png;            // the file's bytes
    int width = 0, height = 0;  // as the page shows it
};

struct ReportContents {
    std::vector<std::pair<std::string, std::string>> summary;  // label, value
    std::string note;
    std::vector<ReportSnapshot> snapshots;
    std::vector<ReportFile> files;
    bool signedPackage = false;
    std::string publicKey;  // PEM, of a signed package
};

std::string MakeReportHtml(const ReportContents& contents);

}  // namespace quorvan
