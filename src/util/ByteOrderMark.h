// ByteOrderMark.h: the one reader and source of the byte-order mark at the start of a text file
// (string lists, INI files, the line readers and writer of _4Files). Pure functions; any thread; nothing raises.
#pragma once
#include <QByteArrayView>
#include <QString>

enum class TByteOrderMark : int { bomNone = 0, bomUtf8 = 1, bomUtf16LE = 2, bomUtf16BE = 3 };

// The bytes of the mark (empty for bomNone).
QByteArrayView ByteOrderMarkBytes(TByteOrderMark Mark);
// The mark Bytes start with; bomNone when there is none.
TByteOrderMark SniffByteOrderMark(QByteArrayView Bytes);
// How many bytes the mark takes (0 for bomNone).
qsizetype ByteOrderMarkLength(TByteOrderMark Mark);
// The text after the mark, decoded as the mark says; invalid sequences become replacement
// characters. Only for a mark other than bomNone: without one the caller decides the coding.
QString DecodeMarkedText(QByteArrayView Bytes, TByteOrderMark Mark);
