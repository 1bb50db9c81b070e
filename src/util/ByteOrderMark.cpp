/*
 * Maps each byte-order mark to its bytes, finds which mark a buffer starts with, and decodes the
 * text that follows it. ByteOrderMarkBytes is the one table of mark bytes: sniffing, lengths and
 * the slicing before decoding all read from it.
 */
#include "util/ByteOrderMark.h"

#include <QStringDecoder>

QByteArrayView ByteOrderMarkBytes(TByteOrderMark Mark) {
    switch (Mark) {
    case TByteOrderMark::bomUtf8: return QByteArrayView("\xEF\xBB\xBF", 3);
    case TByteOrderMark::bomUtf16LE: return QByteArrayView("\xFF\xFE", 2);
    case TByteOrderMark::bomUtf16BE: return QByteArrayView("\xFE\xFF", 2);
    case TByteOrderMark::bomNone: break;
    }
    return {};
}

TByteOrderMark SniffByteOrderMark(QByteArrayView Bytes) {
    // A buffer shorter than a mark never matches it, because startsWith needs every byte of the
    // mark.
    for (TByteOrderMark mark : {TByteOrderMark::bomUtf8, TByteOrderMark::bomUtf16LE, TByteOrderMark::bomUtf16BE})
        if (Bytes.startsWith(ByteOrderMarkBytes(mark)))
            return mark;
    return TByteOrderMark::bomNone;
}

qsizetype ByteOrderMarkLength(TByteOrderMark Mark) { return ByteOrderMarkBytes(Mark).size(); }

QString DecodeMarkedText(QByteArrayView Bytes, TByteOrderMark Mark) {
    // For bomNone the length is 0 and the whole buffer is kept; otherwise Bytes must hold at least
    // the whole mark.
    const QByteArrayView text = Bytes.sliced(ByteOrderMarkLength(Mark));
    switch (Mark) {
    case TByteOrderMark::bomUtf8: return QString::fromUtf8(text);
    case TByteOrderMark::bomUtf16LE: return QStringDecoder(QStringDecoder::Utf16LE)(text);
    case TByteOrderMark::bomUtf16BE: return QStringDecoder(QStringDecoder::Utf16BE)(text);
    case TByteOrderMark::bomNone: break;
    }
    // For bomNone the whole buffer is read as UTF-8.
    return QString::fromUtf8(text);
}
