#pragma once

// Photo files that cannot be read, for the tests of what refuses them: a PNG whose header claims
// a size its few bytes do not hold, a JPEG whose header is sound but whose picture data is
// noise, an empty file.

#include "KVTestSupport.h"

#include <QByteArray>
#include <QImage>
#include <QRandomGenerator>
#include <QSize>
#include <QString>
#include <QtEndian>

namespace KVTest {

namespace detail {

inline quint32 crc32(const QByteArray& inBytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : inBytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline QByteArray pngChunk(const char* inType, const QByteArray& inData)
{
    QByteArray body = QByteArray(inType, 4) + inData;
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(inData.size()), chunk.data());
    chunk += body;
    QByteArray crc(4, '\0');
    qToBigEndian(crc32(body), crc.data());
    return chunk + crc;
}

} // namespace detail

// A valid PNG header (8-bit RGB) claiming inSize, followed by a few bytes of picture data.
inline bool writeHeaderBombPng(const QString& inPath, QSize inSize)
{
    QByteArray header(13, '\0');
    qToBigEndian(quint32(inSize.width()), header.data());
    qToBigEndian(quint32(inSize.height()), header.data() + 4);
    header[8] = 8;   // bits per sample
    header[9] = 2;   // RGB
    // qCompress puts the length in front of the zlib stream.
    const QByteArray data = qCompress(QByteArray(64, '\0')).mid(4);
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + detail::pngChunk("IHDR", header)
                           + detail::pngChunk("IDAT", data) + detail::pngChunk("IEND", QByteArray());
    return writeFile(inPath, png);
}

// inImage saved as JPEG, then everything after the start-of-scan header replaced by noise that
// opens with a second frame header, which no JPEG decoder takes (noise alone it reads as a
// damaged picture with a warning): the header still tells the size, the picture does not
// decode.
inline bool writeCorruptJpeg(const QString& inPath, const QImage& inImage)
{
    if (!inImage.save(inPath, "JPEG", 90))
        return false;
    QByteArray bytes = readFile(inPath);
    const int scan = bytes.indexOf(QByteArray("\xff\xda", 2));
    if (scan < 0 || scan + 4 > bytes.size())
        return false;
    const int data = scan + 2 + (quint8(bytes[scan + 2]) << 8 | quint8(bytes[scan + 3]));
    QRandomGenerator noise(7);
    for (int i = data; i < bytes.size(); ++i)
        bytes[i] = char(noise.bounded(256));
    const QByteArray secondFrame("\xff\xc0\x00\x11", 4);
    bytes.replace(data, secondFrame.size(), secondFrame);
    return writeFile(inPath, bytes);
}

inline bool writeEmptyFile(const QString& inPath)
{
    return writeFile(inPath, QByteArray());
}

} // namespace KVTest
