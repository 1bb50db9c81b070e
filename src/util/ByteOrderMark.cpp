#include "util/ByteOrderMark.h"

#include <QStringDecoder>

TByteOrderMark SniffByteOrderMark(QByteArrayView Bytes) {
    if (Bytes.startsWith("\xEF\xBB\xBF"))
        return TByteOrderMark::bomUtf8;
    if (Bytes.startsWith("\xFF\xFE"))
        return TByteOrderMark::bomUtf16LE;
    if (Bytes.startsWith("\xFE\xFF"))
        return TByteOrderMark::bomUtf16BE;
    return TByteOrderMark::bomNone;
}

qsizetype ByteOrderMarkLength(TByteOrderMark Mark) {
    switch (Mark) {
    case TByteOrderMark::bomUtf8: return 3;
    case TByteOrderMark::bomUtf16LE:
    case TByteOrderMark::bomUtf16BE: return 2;
    case TByteOrderMark::bomNone: break;
    }
    return 0;
}

QString DecodeMarkedText(QByteArrayView Bytes, TByteOrderMark Mark) {
    const QByteArrayView text = Bytes.sliced(ByteOrderMarkLength(Mark));
    switch (Mark) {
    case TByteOrderMark::bomUtf8: return QString::fromUtf8(text);
    case TByteOrderMark::bomUtf16LE: return QStringDecoder(QStringDecoder::Utf16LE)(text);
    case TByteOrderMark::bomUtf16BE: return QStringDecoder(QStringDecoder::Utf16BE)(text);
    case TByteOrderMark::bomNone: break;
    }
    return QString::fromUtf8(text);
}
