/*
 * Completes the Java virtual-machine options and application arguments of a catalogue start, then
 * joins them into the parameter text. Complete fills in only what the lists leave open, and Build
 * writes the lists as they stand, so Build belongs after Complete.
 */
#include "host/Jetty.Starter.JavaCommand.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

#include "host/Jetty.Starter.Params.h"

namespace {

// The upper limit applies only to the automatic heap; a configured size is bounded by the memory
// alone.
constexpr int MaxHeapMB = 8192;

QString MainClass() { return QStringLiteral("com.brenlow.apps.etk.viewer.FrameworkMain"); }

}  // namespace

bool TJavaCommandLine::IsJava64Bit(const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // These are the four ELF magic bytes and the class byte, which is 2 for a 64-bit file. A file
    // that cannot be opened or is shorter than five bytes gives false.
    const QByteArray head = file.read(5);
    return head.size() == 5 && head.startsWith("\x7f" "ELF") && head.at(4) == 2;
}

int TJavaCommandLine::JavaHeapSize(quint64 PhysicalBytes, int ConfiguredMB) {
    // The memory is rounded to MB, so 16 GiB gives 16384. A configured 32768 is cut to 16384 and a
    // configured 4096 stays, while 0 gives min(12288, 8192) = 8192.
    const auto physMB = static_cast<qint64>(std::nearbyint(static_cast<double>(PhysicalBytes) / 1048576.0));
    qint64 heap = ConfiguredMB;
    if (heap >= physMB)
        heap = physMB;
    if (heap == 0)
        heap = std::min<qint64>(static_cast<qint64>(std::nearbyint(static_cast<double>(physMB) * 0.75)), MaxHeapMB);
    return static_cast<int>(heap);
}

void TJavaCommandLine::Complete(const TJavaStartFacts& Facts, const std::function<int()>& ChoosePort) {
    using P = TJettyStartParams;
    if (!P::HasEntryStartingWith(StartParams, QStringLiteral("-Xmx")) && Facts.Java64Bit)
        StartParams.append(QStringLiteral("-Xmx%1m").arg(JavaHeapSize(Facts.PhysicalBytes, Facts.ConfiguredHeapMB)));
    if (!P::HasEntryStartingWith(StartParams, QStringLiteral("-DstartedWithChromium=")))
        StartParams.append(QStringLiteral("-DstartedWithChromium=true"));
    StartParams.append(QStringLiteral("-Dbl_custompath=") + P::InDoubleQuotes(Facts.CustomDir));
    // A given port is read from the facts; when it is no number, Port keeps its earlier value.
    if (P::HasEntryStartingWith(Args, QStringLiteral("embeddedWebAppPort="))) {
        bool ok = false;
        const int given = Facts.GivenPort.toInt(&ok);
        if (ok)
            Port = given;
    } else {
        Port = ChoosePort();
        Args.append(QStringLiteral("embeddedWebAppPort=%1").arg(Port));
    }
    // This runs after the port is known because the default context carries it: port 1030 gives
    // catalogOffline1030.
    if (!P::HasEntryStartingWith(Args, QStringLiteral("embeddedWebAppContext="))) {
        Context = QStringLiteral("catalogOffline%1").arg(Port);
        Args.append(QStringLiteral("embeddedWebAppContext=") + Context);
    }
    const auto firstArgIsFile = [this] {
        return !Args.isEmpty() && QFileInfo(P::DecodeArgument(Args.first())).isFile();
    };
    // The project file is added when it was chosen in the dialog. Otherwise it is added only when
    // nothing else names a configuration, the file lies outside the launcher's folder and the
    // first argument is no existing file.
    if (Facts.BlkIsChoosed ||
        (Facts.ViewerConfigFileName.isEmpty() && !P::HasEntryStartingWith(Args, QStringLiteral("openconfig=")) &&
         !Facts.AdminStart && !Facts.PackAndGo && QFileInfo(Facts.BLKName).absolutePath() != Facts.ExeDir && !firstArgIsFile())) {
        Args.append(QStringLiteral("openconfig=") + P::InDoubleQuotes(Facts.BLKName));
    }
    if (!P::HasEntryStartingWith(StartParams, QStringLiteral("-splash:")))
        StartParams.append(QStringLiteral("-splash:"));
    if (!P::HasEntryStartingWith(Args, QStringLiteral("mobile=")))
        Args.append(QStringLiteral("mobile=false"));
    // Only the first entry with each prefix is removed.
    if (P::HasEntryStartingWith(Args, QStringLiteral("language="))) {
        P::DeleteEntryStartingWith(Args, QStringLiteral("partLang"));
        P::DeleteEntryStartingWith(Args, QStringLiteral("docuLang"));
        P::DeleteEntryStartingWith(Args, QStringLiteral("locale"));
    }
}

QString TJavaCommandLine::Build() const {
    QString result = QStringLiteral("-Djava.library.path=lib -classpath lib/* ") + MainClass() +
                     QStringLiteral(" -Dbl_forceWebApp=true ");
    for (const QString& p : StartParams)
        result += p + QLatin1Char(' ');
    result += QStringLiteral("-args ");
    for (const QString& a : Args)
        result += a + QLatin1Char(' ');
    return result;
}
