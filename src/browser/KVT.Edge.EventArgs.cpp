/*
 * Wrapped in brackets, a bare JSON value parses as one array element: "hi" gives hi and true; a
 * number or unparsable text gives empty and false.
 */
#include "browser/KVT.Edge.EventArgs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

bool TWebMessageReceivedEventArgs::TryGetWebMessageAsString(QString& Value) const {
    const QJsonDocument document = QJsonDocument::fromJson("[" + WebMessageAsJson.toUtf8() + "]");
    const QJsonValue value = document.array().at(0);
    Value = value.isString() ? value.toString() : QString();
    return value.isString();
}
