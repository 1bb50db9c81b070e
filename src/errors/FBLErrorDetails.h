// FBLErrorDetails.h: TFormBLErrorDetails, the resizable window that lists error lines (of a
// configuration file, of an error cascade) as plain text and saves them as a UTF-16 log file. GUI
// thread only; a failed save is shown as an error message, nothing here raises.
#pragma once
#include <QStringList>

#include "forms/BLForms.h"

class QPlainTextEdit;
class TBLButtonPanel;

class TFormBLErrorDetails : public TBLForm {
    Q_OBJECT
public:
    explicit TFormBLErrorDetails(QWidget* AOwner = nullptr);

    // Appends Lines to the list; they are shown as they are, never read as markup.
    void AddLines(const QStringList& Lines);
    QStringList Lines() const;
    // Where the save dialog starts and the name it proposes.
    void SetSavePresets(const QString& InitialDir, const QString& FileName);
    // Asks for a file and writes the lines there in UTF-16 little endian with byte-order mark.
    void Save();

    QPlainTextEdit* Memo() const { return FMemo; }
    TBLButtonPanel* ButtonPanel() const { return FButtonPanel; }

private:
    QPlainTextEdit* FMemo = nullptr;
    TBLButtonPanel* FButtonPanel = nullptr;
    QString FSaveFilter;
    QString FSaveInitialDir;
    QString FSaveFileName;
};
