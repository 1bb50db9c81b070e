/*
 * Implements the reporting of the progress holder, and a registry that maps a control class to the
 * names of its maximum, minimum and position properties, which are then set through Qt's
 * meta-object system. The free setter functions go through the single registry, built on first
 * use. Lookups search from the newest entry back, so a class registered later takes precedence
 * over a base class registered earlier.
 */
#include "forms/BLAdvProgr.h"

#include <QMetaProperty>

// The handler receives the address of FStop so it can set the flag; the running operation learns
// of the request through Stop(). Min is not reported.
void TBLProgress::SetPosition(int Value) {
    FPosition = Value;
    if (FOnProgress)
        FOnProgress(&FStop, objectName(), FMax, FPosition);
}

void TProgressList::Add(const QMetaObject* ControlClass, const QString& MaxName, const QString& MinName,
                        const QString& ProgressName) {
    FItems.push_back({ControlClass, MaxName, MinName, ProgressName});
}

// Searching backwards lets a subclass registered after TBLProgress override the entry of its base
// class.
int TProgressList::FindClass(const QMetaObject* ControlClass) const {
    for (int i = Count() - 1; i >= 0; --i)
        if (ControlClass->inherits(FItems[i].ControlClass))
            return i;
    return -1;
}

void TProgressList::Remove(const QMetaObject* ControlClass) {
    // Entries of classes derived from ControlClass are removed too, not only an exact match.
    std::erase_if(FItems, [ControlClass](const TProgressClass& Item) { return Item.ControlClass->inherits(ControlClass); });
}

bool TProgressList::SetControlProperty(QObject* Control, TProgressProperty Which, qint64 Value) const {
    if (!Control)
        return false;
    const int index = FindClass(Control->metaObject());
    if (index < 0)
        return false;
    const TProgressClass& item = FItems[index];
    const QString& name = Which == TProgressProperty::ppMax   ? item.MaxName
                          : Which == TProgressProperty::ppMin ? item.MinName
                                                              : item.ProgressName;
    const int propertyIndex = Control->metaObject()->indexOfProperty(name.toLatin1().constData());
    if (propertyIndex < 0)
        return false;
    const QMetaProperty property = Control->metaObject()->property(propertyIndex);
    // Only int and qint64 properties take the value; any other type returns false without writing.
    switch (property.metaType().id()) {
    case QMetaType::Int:
        // An ordinal property takes the value cut to its width, as the holder's callers expect.
        return property.write(Control, QVariant(int(Value)));
    case QMetaType::LongLong:
        return property.write(Control, QVariant(Value));
    default:
        return false;
    }
}

TProgressList& ProgressList() {
    // The lambda runs once, on the first call, so TBLProgress is registered a single time even
    // when several callers reach this at once.
    static TProgressList list = [] {
        TProgressList result;
        result.Add(&TBLProgress::staticMetaObject, QStringLiteral("Max"), QStringLiteral("Min"),
                   QStringLiteral("Position"));
        return result;
    }();
    return list;
}

void RegisterProgressClass(const QMetaObject* ControlClass, const QString& MaxName, const QString& MinName,
                           const QString& ProgressName) {
    ProgressList().Add(ControlClass, MaxName, MinName, ProgressName);
}

// Minimum and maximum setters discard the result; only the position setter returns whether a
// property was written.
void SetProgressMax(QObject* Control, qint64 Value) {
    ProgressList().SetControlProperty(Control, TProgressProperty::ppMax, Value);
}

void SetProgressMin(QObject* Control, qint64 Value) {
    ProgressList().SetControlProperty(Control, TProgressProperty::ppMin, Value);
}

bool SetProgressPosition(QObject* Control, qint64 Value) {
    return ProgressList().SetControlProperty(Control, TProgressProperty::ppProgress, Value);
}
