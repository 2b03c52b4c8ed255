// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/evidence_report.h"

#include "evidence/evidence_crypto.h"

namespace quorvan {

namespace {

// Length of the well-formed UTF-8 sequence at text[at] (1 for ASCII), 0 if none.
size_t Utf8Length(std::string_view text, size_t at) {
    const uint8_t lead = uint8_t(text[at]);
    if (lead < 0x80) return 1;
    // Bytes 80 to C1 and F5 to FF give 0: the first are continuation bytes or could only begin
    // overlong forms, the last would pass U+10FFFF.
    size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    // This length test has to come before text[at + 1] is read, or a sequence cut off at the end
    // of the text would be read past its end. The subtraction can't wrap as long as the caller
    // keeps at below text.size().
    if (!length || text.size() - at < length) return 0;
    const uint8_t second = uint8_t(text[at + 1]);
    // Four lead bytes narrow the range of the second byte: E0 and F0 raise the low end to shut out
    // overlong forms, ED lowers the high end to shut out surrogates, and F4 lowers it to stay
    // within U+10FFFF. So ED A0 80 (U+D800) gives 0, as A0 is above 9F.
    const uint8_t low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const uint8_t high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (second < low || second > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if ((uint8_t(text[at + i]) & 0xC0) != 0x80) return 0;
    return length;
}

}  // namespace

std::string HtmlEscape(std::string_view text) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const size_t n = Utf8Length(text, at);
        // Only one byte is skipped, so reading resumes at the very next one and a good character
        // after a bad byte is kept. ED A0 80 therefore becomes three U+FFFD, one for each byte.
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++at;
            continue;
        }
        // A longer sequence is copied whole: its bytes are all 80 or above, so none of them can be
        // a character that HTML treats as markup.
        if (n > 1) {
            out.append(text.substr(at, n));
            at += n;
            continue;
        }
        const char c = text[at++];
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            // Quotes matter because MakeReportHtml also puts escaped text inside a double-quoted
            // attribute, the alt of a snapshot.
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                // This break leaves the switch with nothing appended. A carriage return is dropped
                // here too, so CR LF becomes a plain LF.
                if ((uint8_t(c) < 0x20 && c != '\n' && c != '\t') || c == 0x7F) break;
                out += c;
        }
    }
    return out;
}

// The page is built front to back in one string. Text from contents goes through HtmlEscape,
// numbers through std::to_string and pictures through Base64Encode; a new field of text needs the
// same escaping.
std::string MakeReportHtml(const ReportContents& contents) {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        // Nothing from elsewhere, no scripts: the page shows what it holds and nothing else.
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "img-src data:; style-src 'unsafe-inline'\">\n"
        "<title>Evidence package</title>\n<style>\n"
        "body{font-family:sans-serif;margin:2em;max-width:70em;color:#111}\n"
        "table{border-collapse:collapse;margin:1em 0}\n"
        "td,th{border:1px solid #bbb;padding:.3em .6em;text-align:left;vertical-align:top}\n"
        "th{background:#eee}\ncode,.hash{font-family:monospace;word-break:break-all}\n"
        ".note{white-space:pre-wrap;border:1px solid #bbb;padding:.6em;background:#fafafa}\n"
        "figure{display:inline-block;margin:.4em;text-align:center;vertical-align:top}\n"
        "figure img{border:1px solid #888;image-rendering:pixelated;max-width:100%}\n"
        "figcaption{font-size:.9em}\npre{font-size:.85em}\n"
        "</style>\n</head>\n<body>\n<h1>Evidence package</h1>\n";
    html += "<h2>Summary</h2>\n<table>\n";
    for (const auto& [label, value] : contents.summary)
        html += "<tr><th>" + HtmlEscape(label) + "</th><td>" + HtmlEscape(value) + "</td></tr>\n";
    html += "</table>\n";
    // An empty note leaves out its heading as well. Line ends in the note survive on the page
    // because the .note style keeps white space.
    if (!contents.note.empty())
        html += "<h2>Note</h2>\n<div class=\"note\">" + HtmlEscape(contents.note) + "</div>\n";
    if (!contents.snapshots.empty()) {
        html += "<h2>Snapshots</h2>\n<div>\n";
        // The pictures go in as data: URIs, the one image source the page's policy allows; an img
        // that named a file in snapshots/ would not load.
        for (const ReportSnapshot& s : contents.snapshots)
            html += "<figure><img alt=\"" + HtmlEscape(s.caption) + "\" width=\"" +
                    std::to_string(s.width) + "\" height=\"" + std::to_string(s.height) +
                    "\" src=\"data:image/png;base64," + Base64Encode(s.png) + "\"><figcaption>" +
                    HtmlEscape(s.caption) + "</figcaption></figure>\n";
        html += "</div>\n";
    }
    html += "<h2>Files</h2>\n<table>\n<tr><th>File</th><th>Bytes</th><th>SHA-256</th></tr>\n";
    for (const ReportFile& f : contents.files)
        html += "<tr><td><code>" + HtmlEscape(f.path) + "</code></td><td>" +
                std::to_string(f.size) + "</td><td class=\"hash\">" + HtmlEscape(f.sha256) +
                "</td></tr>\n";
    html += "</table>\n";
    // The file names, source.sha256 and the zrf options are spelled out in this fixed text, so a
    // change to them elsewhere has to be made here by hand.
    html +=
        "<h2>How to check this package</h2>\n<p>In the package's folder, <code>sha256sum -c "
        "SHA256SUMS</code> checks every file (this page, the manifest and its signature "
        "among them) against the list; each line must end in <code>OK</code>. "
        "<code>manifest.json</code> lists the same files with their sizes and hashes, and the "
        "SHA-256 of the source's bytes in the span as <code>source.sha256</code>; "
        "<code>zrf verify FOLDER --source SOURCE</code> checks all of it and re-reads the "
        "source.</p>\n";
    // A signed package without a key to show skips only this block; the instructions for checking
    // the signature still follow.
    if (contents.signedPackage && !contents.publicKey.empty())
        html +=
            "<p>The signer's public key:</p>\n<pre>" + HtmlEscape(contents.publicKey) + "</pre>\n";
    if (contents.signedPackage)
        html +=
            "<p><code>manifest.json.sig</code> is an Ed25519 signature of "
            "<code>manifest.json</code>; with the signer's public key in <code>key.pem</code>: "
            "<code>openssl pkeyutl -verify -pubin -inkey key.pem -rawin -in manifest.json "
            "-sigfile manifest.json.sig</code>, or <code>zrf verify FOLDER --pubkey "
            "key.pem</code>.</p>\n";
    html += "</body>\n</html>\n";
    return html;
}

}  // namespace quorvan
