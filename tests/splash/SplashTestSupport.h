// Pictures and files the splash tests write: PNGs drawn here, a PNG whose header claims a huge size
// (20000 x 20000) without the memory behind it, a one-frame GIF, and a theme library built with rcc.
#pragma once
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QString>
#include <QtEndian>
#include <gtest/gtest.h>

#include "TestSupport.h"

inline QByteArray PngBytes(const QImage& Image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Image.save(&buffer, "PNG");
    return bytes;
}

inline QImage Filled(int Width, int Height, const QColor& Color) {
    QImage image(Width, Height, QImage::Format_ARGB32);
    image.fill(Color);
    return image;
}

// A catalogue's own start logo as a maker of catalogues would draw it.
inline QImage OwnLogo(int Width, int Height) {
    QImage image(Width, Height, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, Height);
    fill.setColorAt(0, QColor(0x0B, 0x5D, 0x3B));
    fill.setColorAt(1, QColor(0x06, 0x33, 0x20));
    painter.fillRect(image.rect(), fill);
    painter.setPen(QPen(QColor(255, 255, 255, 60), 18));
    painter.drawEllipse(QPointF(Width * 0.78, Height * 0.3), Height * 0.22, Height * 0.22);
    painter.setPen(Qt::white);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(Height / 10);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRectF(40, Height * 0.55, Width - 80, Height / 6.0), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Traktoren-Ruridad"));
    font.setPixelSize(Height / 24);
    font.setBold(false);
    painter.setFont(font);
    painter.drawText(QRectF(42, Height * 0.72, Width - 80, Height / 12.0), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Ersatzteile 2026"));
    return image;
}

inline quint32 Crc32(const QByteArray& Data) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : Data) {
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A valid 1 x 1 PNG whose header (with a correct checksum) says Width x Height: readers that decode
// it would allocate for the claimed size.
inline QByteArray HugePngHeader(quint32 Width = 20000, quint32 Height = 20000) {
    QByteArray bytes = PngBytes(Filled(1, 1, Qt::red));
    // Signature (8), IHDR length (4), "IHDR" (4) at 12, width at 16, height at 20, CRC after 13 data bytes.
    qToBigEndian(Width, bytes.data() + 16);
    qToBigEndian(Height, bytes.data() + 20);
    qToBigEndian(Crc32(bytes.mid(12, 17)), bytes.data() + 29);
    return bytes;
}

// The smallest animated-capable picture: a one-frame 1 x 1 GIF89a.
inline QByteArray TinyGif() {
    static const unsigned char gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0xFF, 0xFF,
                                        0, 0, 0, '!', 0xF9, 4, 1, 0, 0, 0, 0, ',', 0, 0, 0, 0,
                                        1, 0, 1, 0, 0, 2, 2, 'D', 1, 0, ';'};
    return QByteArray(reinterpret_cast<const char*>(gif), sizeof gif);
}

// Builds Folder/theme.rcc from Entries (name in the resource -> bytes) with Qt's resource compiler.
inline QString BuildTheme(const QString& Folder, const QList<QPair<QString, QByteArray>>& Entries) {
    QDir().mkpath(Folder + QStringLiteral("/src"));
    QByteArray qrc = "<RCC><qresource prefix=\"/\">\n";
    for (const auto& [name, bytes] : Entries) {
        WriteBytes(Folder + QStringLiteral("/src/") + name, bytes);
        qrc += "<file>" + name.toUtf8() + "</file>\n";
    }
    qrc += "</qresource></RCC>\n";
    WriteBytes(Folder + QStringLiteral("/src/theme.qrc"), qrc);
    const QString output = Folder + QStringLiteral("/theme.rcc");
    QProcess rcc;
    rcc.start(QStringLiteral(BL_RCC), {QStringLiteral("--binary"), Folder + QStringLiteral("/src/theme.qrc"),
                                       QStringLiteral("-o"), output});
    EXPECT_TRUE(rcc.waitForFinished(30000));
    EXPECT_EQ(rcc.exitCode(), 0) << rcc.readAllStandardError().toStdString();
    return output;
}
