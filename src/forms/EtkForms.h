// EtkForms.h: TEtkForm, the base of the catalogue's windows: tab order by position and translation
// once created, the configuration and plug-in manager reached through the owner chain (QObject
// parents), status text, process priority while in the background and registered user controls.
// GUI thread only. GetEtkConfig and GetEtkBLL raise Exception when no owner can answer.
#pragma once
#include <QList>
#include <QSize>
#include <QStringList>
#include <QVariant>
#include <functional>

#include "forms/BLDllPanel.h"

class TEtkConfig;
class TBLLPluginManager;

class TEtkForm : public TBLFormWithDLLSupport {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TEtkForm* Sender)>;
    using TShowRelInfoEvent = std::function<void(int Value)>;

    explicit TEtkForm(QWidget* AOwner = nullptr);
    ~TEtkForm() override;

    bool Active() const { return FActive; }
    const QString& StatusText() const { return FStatusText; }
    void SetStatusText(const QString& Value);
    void SetOnSetStatusText(TNotifyEvent Value) { FOnSetStatusText = std::move(Value); }
    void SetOnShowRelInfoEvent(TShowRelInfoEvent Value) { FOnShowRelInfoEvent = std::move(Value); }
    // A configuration handed in from outside; the form does not own it.
    void SetPrivatEtkConfig(TEtkConfig* Value) { FPrivatEtkConfig = Value; }
    void SetDefaultStatusBarPanel(int Value) { FDefaultStatusBarPanel = Value; }

    virtual void SetActive(bool Value) { FActive = Value; }
    virtual void SetStatusPanelText(const QString& Text, bool IsHTML, int PanelIndex);
    virtual void ShowRelInfo(int Value);
    virtual void BeginUpdateDisplay();
    virtual void EndUpdateDisplay();
    virtual TEtkConfig* GetEtkConfig();
    virtual void DbsNotification(int Type, const QString& Table) { Q_UNUSED(Type) Q_UNUSED(Table) }
    virtual TBLLPluginManager* GetEtkBLL();
    // The child named "PanelMain" moves into Control (null: the form).
    virtual void SetPanel(QWidget* Control);
    virtual void SetPanel(QWidget* Child, QWidget* Parent);
    virtual QSize GetOptimalClientSize() { return {0, 0}; }
    virtual void OnIdle(bool& Done) { Q_UNUSED(Done) }
    virtual void ChangeSprache() {}
    virtual QString GetActViewerSprache();
    virtual QString GetActDatabaseSprache();
    virtual QString GetActDokuSprache();
    virtual void DoResize() {}
    virtual void ProgressStatusBar(int Position, int Maximum);
    virtual bool PerformWorkbenchActivity(const QString& FunctionName, const QVariant& Input, QVariant& Output);
    virtual bool PerformPluginActivity(const QString& FunctionName, const QVariant& Input, QVariant& Output);

    // Lowers the process priority to Prio (a nice value) and goes to the background.
    void SetLowPrio(int Prio);
    void ActivateLowPrio();
    // Back to the priority from before SetLowPrio, in the foreground.
    void RestorePrio();
    bool isInBackground() const;
    // While in the background the application's display name shows Text; in the foreground the
    // name from before comes back.
    void SetBkAppTitle(const QString& Text);
    // When the main window is visible, this form stays on top of it and shows.
    void ShowNonModalTopIfNeeded();
    // Drops every event of type MessageId still posted to the form.
    void RemoveMsgFormQueue(int MessageId);
    // "Gesamter Ruridad" in the database language when the configuration asks for it
    // ("Global\RootNodeLanguage"), otherwise in ForcedLanguage when given.
    QString GetTreeRootNodeText(const QString& ForcedLanguage);

    // Registered user controls: three parallel lists, the labels and controls owned by the form.
    void AddUserControl(const QString& FeldName, QWidget* Label, QWidget* Control);
    int UserControlCount() const { return static_cast<int>(FControls.size()); }
    QWidget* GetUserControl(int Index) const { return FControls.value(Index); }
    QWidget* GetUserLabel(int Index) const { return FLabels.value(Index); }
    // The control registered under FeldName (exact; the last one wins); null when none.
    QWidget* GetUserControl(const QString& FeldName) const;
    void SetTextForUserControl(const QString& FeldName, const QString& Text);
    QString GetTextForUserControl(const QString& FeldName) const;
    void ClearUserControls();

    // Tab order by position (top to bottom, then left to right), then the translated texts. Runs
    // from the after-create hook, after the constructor returned.
    void InitDesign() override;

private:
    // The nearest owner (QObject parent) that is a TEtkForm; null when none.
    TEtkForm* OwnerEtkForm() const;
    [[noreturn]] void RaiseNoOwnerObject(const QString& Message) const;

    int OldPrio = NoOldPrio;  // nice value before SetLowPrio
    int ActPrio = 0;          // nice value of the normal priority
    bool FActive = true;
    QString FStatusText;
    TNotifyEvent FOnSetStatusText;
    QStringList FFeldNamen;
    QList<QWidget*> FLabels;
    QList<QWidget*> FControls;
    TShowRelInfoEvent FOnShowRelInfoEvent;
    TEtkConfig* FPrivatEtkConfig = nullptr;
    int FDefaultStatusBarPanel = -1;
    QString FNormalAppTitle;  // the display name before SetBkAppTitle changed it

    static constexpr int NoOldPrio = -1000;
};
