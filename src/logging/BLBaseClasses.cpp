/*
 * Gives logging objects a Log method that prefixes each message with the owner's class name and
 * procedure, passes it to the process-wide AddToLog on the object's own channel, and then tells an
 * optional OnLog observer. LogWarning, LogWorkflow, LogError and LogException only choose the
 * message type; exceptions always carry a stack trace. Neither a failed log call nor a failing
 * observer reaches the caller: both end in ReportLogFailure.
 */
#include "logging/BLBaseClasses.h"

#include "logging/BLLogFailures.h"
#include "logging/BLLogging.h"
#include "platform/Demangle.h"
#include "util/Exception.h"

QString TBLBaseLoggingObject::LogClassName(const std::type_info& Type) {
    const QString name = Platform::DemangledTypeName(Type);
    // Delphi class names carry no unit: drop namespaces ("(anonymous namespace)::" included).
    const qsizetype colons = name.lastIndexOf(QLatin1String("::"));
    // A template name keeps its namespaces, since its "::" may sit inside the arguments:
    // "app::TFoo" gives "TFoo", "std::vector<int>" stays whole.
    return colons >= 0 && !name.contains(QLatin1Char('<')) ? name.mid(colons + 2) : name;
}

void TBLBaseLoggingObject::Log(const QString& ProcName, const QString& Body, TMessageLogType MsgType,
                               bool WithStacktrace) {
    QString text;
    try {
        text = LogClassName(GetLogOwner()) + QLatin1Char('.') + ProcName + QStringLiteral(": ") + Body;
        AddToLog(MsgType, FLogChannel, QString(), WithStacktrace, text);
    } catch (...) {
        ReportLogFailure(TLogFailure::lfLostMessage);
        return;
    }
    // Reached only when the text was built and AddToLog returned without raising, so observers
    // never hear of a lost message.
    DoOnLog(text, MsgType);
}

void TBLBaseLoggingObject::LogWarning(const QString& ProcName, const QString& MessageStr) {
    Log(ProcName, MessageStr, TMessageLogType::tmlWarning, false);
}

void TBLBaseLoggingObject::LogWorkflow(const QString& ProcName, const QString& MessageStr) {
    Log(ProcName, MessageStr, TMessageLogType::tmlMessage, false);
}

void TBLBaseLoggingObject::LogError(const QString& ProcName, const QString& MessageStr, bool WithStacktrace) {
    Log(ProcName, MessageStr, TMessageLogType::tmlError, WithStacktrace);
}

void TBLBaseLoggingObject::LogException(const QString& ProcName, const std::exception& E) {
    const auto* own = dynamic_cast<const Exception*>(&E);
    Log(ProcName, own ? own->Message() : QString::fromUtf8(E.what()), TMessageLogType::tmlError, true);
}

void TBLBaseLoggingObject::DoOnLog(const QString& AText, TMessageLogType MsgType) {
    if (!FOnLog)
        return;
    try {
        FOnLog(this, AText, MsgType);
    } catch (...) {
        // An observer's failure must not reach the code that only wanted to log.
        ReportLogFailure(TLogFailure::lfObserver);
    }
}
