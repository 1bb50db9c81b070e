// StartupTestSupport.h: zip archives written by the tests themselves, and a parent for the process's
// private temporary folder that outlives every test's temporary environment.
#pragma once
#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

// Writes a zip archive at Path holding Entries (name, content), stored uncompressed; no entries gives
// an empty archive.
void WriteZip(const QString& Path, const std::vector<std::pair<QString, QByteArray>>& Entries);

// A folder that lives until the test program ends. The process's private temporary folder is
// created once, below TMPDIR at first use; pointing TMPDIR here keeps it alive after a test's
// temporary environment is gone.
QString SuiteTempFolder();
