// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/snapshot_png.h"

#include <QBuffer>
#include <QByteArray>
#include <algorithm>
#include <cctype>

#include "platform/file.h"

namespace quorvan {

bool IsPngPath(const std::string& path) {
    constexpr std::string_view kExtension = ".png";
    if (path.size() < kExtension.size()) return false;
    return std::equal(
        kExtension.begin(), kExtension.end(), path.end() - kExtension.size(),
        [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

bool WritePngFile(const std::string& path, const QImage& picture) {
    if (path.empty() || picture.isNull()) return false;
    // Encoded in memory first, so that the file goes through the same atomic writer as
    // the BMP; the window picture is opaque, so the PNG holds no alpha channel.
    QByteArray encoded;
    QBuffer buffer(&encoded);
    if (!buffer.open(QIODevice::WriteOnly)) return false;
    if (!picture.convertToFormat(QImage::Format_RGB888).save(&buffer, "PNG")) return false;
    AtomicFileWriter file;
    std::string reason;
    if (!file.Create(path, &reason)) return false;
    if (!file.Write(reinterpret_cast<const uint8_t*>(encoded.constData()), size_t(encoded.size()),
                    &reason))
        return false;  // the writer discards the partial file
    return file.Commit(&reason);
}

}  // namespace quorvan
