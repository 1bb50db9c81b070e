// KVT.Viewer.Helper.h: the check that the launcher and the catalogue's Java viewer belong together:
// every viewer plug-in archive in the catalogue's "lib" folder carries the version "version.txt"
// names. Stateless; runs on the GUI thread before the main window is shown. "version.txt" and the
// archives are found whatever the case of their names. Raises EStreamError for a missing
// "version.txt", EConvertError for a version part beyond 32 bits and Exception for an unwritable
// temporary folder (the start then ends silently); every other mismatch answers false.
#pragma once
#include <QString>
#include <QStringList>

class TStringList;

class TKVTViewerHelper {
public:
    TKVTViewerHelper() = delete;

    // RQCorePath: the launcher's folder (a trailing "/" is optional) or a file in it.
    static bool CheckSameVersion(const QString& RQCorePath);

    // The second line of Folder's "version.txt" when it has exactly two lines, else "".
    static QString GetViewerVersion(const QString& Folder);
    // The build version the archive's plug-in information file names, "" when the archive cannot be
    // extracted or lacks the file or one of its elements.
    static QString GetPluginBuildVersion(const QString& JarFile);
    static bool CheckPluginVersions(const QStringList& JarFiles, const QString& Version);
    static bool SameVersionParts(const QString& PluginVersion, const TStringList& Parts);
    static QString DigitsOnly(const QString& Text);
};
