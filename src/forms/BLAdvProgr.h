// BLAdvProgr.h: TBLProgress, a progress value holder that reports each new position to a handler
// that may ask the running operation to stop, and TProgressList, the registry through which file
// utilities set maximum, minimum and position on whatever progress control they are given. The
// registry is one process-wide instance, made on first use with TBLProgress registered. GUI thread
// only; unknown classes and properties are ignored (false), nothing raises.
#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class TBLProgress : public QObject {
    Q_OBJECT
    // Published for TProgressList, which sets them by name.
    Q_PROPERTY(int Max READ Max WRITE SetMax)
    Q_PROPERTY(int Min READ Min WRITE SetMin)
    Q_PROPERTY(int Position READ Position WRITE SetPosition)
public:
    // The handler sets *Stop to ask the operation to stop; Name is the holder's object name.
    using TProgressEvent = std::function<void(bool* Stop, const QString& Name, qint64 Max, qint64 Position)>;

    explicit TBLProgress(QObject* AOwner = nullptr) : QObject(AOwner) {}

    int Max() const { return FMax; }
    void SetMax(int Value) { FMax = Value; }
    int Min() const { return FMin; }
    void SetMin(int Value) { FMin = Value; }
    int Position() const { return FPosition; }
    // Stores the position and reports it.
    void SetPosition(int Value);
    bool Stop() const { return FStop; }
    void SetStop(bool Value) { FStop = Value; }
    const TProgressEvent& OnProgress() const { return FOnProgress; }
    void SetOnProgress(TProgressEvent Value) { FOnProgress = std::move(Value); }

private:
    int FMin = 0;
    int FMax = 100;
    int FPosition = 0;
    bool FStop = false;
    TProgressEvent FOnProgress;
};

enum class TProgressProperty : int { ppMax = 0, ppMin = 1, ppProgress = 2 };

class TProgressList {
public:
    struct TProgressClass {
        const QMetaObject* ControlClass = nullptr;
        QString MaxName;
        QString MinName;
        QString ProgressName;
    };

    void Add(const QMetaObject* ControlClass, const QString& MaxName, const QString& MinName,
             const QString& ProgressName);
    // The index of the last registered class that ControlClass inherits from (or is), or -1.
    int FindClass(const QMetaObject* ControlClass) const;
    // Removes every entry whose class inherits from ControlClass.
    void Remove(const QMetaObject* ControlClass);
    // Sets the registered property of Control's class: true when it exists as an integer or 64-bit
    // integer property.
    bool SetControlProperty(QObject* Control, TProgressProperty Which, qint64 Value) const;
    int Count() const { return int(FItems.size()); }

private:
    std::vector<TProgressClass> FItems;
};

// The process-wide registry, created on first use with TBLProgress ("Max", "Min", "Position").
TProgressList& ProgressList();

void RegisterProgressClass(const QMetaObject* ControlClass, const QString& MaxName, const QString& MinName,
                           const QString& ProgressName);
void SetProgressMax(QObject* Control, qint64 Value);
void SetProgressMin(QObject* Control, qint64 Value);
bool SetProgressPosition(QObject* Control, qint64 Value);
