#include "StartupTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <zip.h>

void WriteZip(const QString& Path, const std::vector<std::pair<QString, QByteArray>>& Entries) {
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(Path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr) << "zip_open " << Path.toStdString() << ": " << error;
    for (const auto& [name, content] : Entries) {
        // libzip reads the buffer at zip_close; it must live until then (Entries does).
        zip_source_t* source = zip_source_buffer(archive, content.constData(), static_cast<zip_uint64_t>(content.size()), 0);
        ASSERT_NE(source, nullptr);
        const zip_int64_t index = zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << zip_strerror(archive);
        // Stored, not deflated: a test can find and change an entry's bytes in the archive.
        ASSERT_EQ(zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0), 0);
    }
    if (Entries.empty()) {
        // libzip writes nothing for an archive without entries; an empty archive is its end record alone.
        zip_discard(archive);
        QFile file(Path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
        return;
    }
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

QString SuiteTempFolder() {
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/startup-tests-XXXXXX"));
    return folder.path();
}
