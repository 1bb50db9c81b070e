/*
 * Tests TBLForm's deferred set-up hooks, its caption without test-build prefixes, the main
 * application handle, modal showing with the shared list of modal forms, and InsertHolderPanel.
 * THookForm logs its constructor and hooks into the caller's list so their order can be compared.
 * PostCreate runs after the constructor has returned, and ApplyShowingType runs only after show()
 * has returned.
 */
#include "forms/BLForms.h"

#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "util/Exception.h"

namespace {

// Records when its hooks run relative to its constructor and show().
class THookForm : public TBLForm {
public:
    // The label starts opaque so the test can see PostCreate make it transparent.
    explicit THookForm(QStringList& Log) : TBLForm(nullptr), FLog(Log) {
        FLabel = new QLabel(QStringLiteral("Text"), this);
        FLabel->setAutoFillBackground(true);
        FLog << QStringLiteral("constructor");
    }
    QLabel* FLabel;

protected:
    // Calling the base keeps its work: labels turn transparent, and PostCreateHook follows, as the
    // log shows.
    void PostCreate() override {
        FLog << QStringLiteral("PostCreate");
        TBLForm::PostCreate();
    }
    void PostCreateHook() override { FLog << QStringLiteral("PostCreateHook"); }
    // This replaces the base version and only logs.
    void ApplyShowingType() override { FLog << QStringLiteral("ApplyShowingType"); }

private:
    QStringList& FLog;
};

}  // namespace

TEST(TBLForm, PostCreateRunsAfterTheConstructorAndApplyShowingTypeAfterShow) {
    QStringList log;
    THookForm form(log);
    // Still inside the construction's call: no hook may have run, and the label is still opaque.
    EXPECT_EQ(log, QStringList{QStringLiteral("constructor")});
    EXPECT_TRUE(form.FLabel->autoFillBackground());
    // PostCreate runs later, so the test waits for it instead of expecting it at once.
    ASSERT_TRUE(WaitFor([&] { return log.contains(QStringLiteral("PostCreate")); }));
    EXPECT_FALSE(form.FLabel->autoFillBackground()) << "labels become transparent in PostCreate";
    form.show();
    EXPECT_FALSE(log.contains(QStringLiteral("ApplyShowingType"))) << "ApplyShowingType ran inside show()";
    ASSERT_TRUE(WaitFor([&] { return log.contains(QStringLiteral("ApplyShowingType")); }));
    EXPECT_EQ(log, (QStringList{QStringLiteral("constructor"), QStringLiteral("PostCreate"),
                                QStringLiteral("PostCreateHook"), QStringLiteral("ApplyShowingType")}));
    EXPECT_EQ(form.GetHelpContextValue(), -1) << "CheckTheme gives a form without help context -1";
}

TEST(TBLForm, CaptionLeavesOutTheTestBuildPrefixes) {
    struct TRow {
        const char* Name;
        QString WindowText;
        QString Caption;
    };
    // Caption drops a leading DEBUG - and BETA VERSION - in either order, once each, while
    // windowTitle keeps the full text; a DEBUG anywhere else stays.
    const TRow rows[] = {
        {"debug prefix", QStringLiteral("DEBUG - Teilekatalog"), QStringLiteral("Teilekatalog")},
        {"beta prefix", QStringLiteral("BETA VERSION - Teilekatalog"), QStringLiteral("Teilekatalog")},
        {"both", QStringLiteral("DEBUG - BETA VERSION - Teilekatalog"), QStringLiteral("Teilekatalog")},
        {"both, beta first", QStringLiteral("BETA VERSION - DEBUG - Teilekatalog"), QStringLiteral("Teilekatalog")},
        {"a trailing DEBUG stays", QStringLiteral("Teilekatalog - DEBUG"), QStringLiteral("Teilekatalog - DEBUG")},
        {"only the first occurrence", QStringLiteral("DEBUG - A DEBUG - B"), QStringLiteral("A DEBUG - B")},
        {"plain", QStringLiteral("Teilekatalog"), QStringLiteral("Teilekatalog")},
    };
    // One form serves every row, so each SetCaption must fully replace the previous caption.
    TBLForm form;
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        form.SetCaption(row.WindowText);
        EXPECT_EQ(form.windowTitle(), row.WindowText);
        EXPECT_EQ(form.Caption(), row.Caption);
    }
}

// The handle is set through static calls, so the raising check holds only while no earlier test in
// the process has set it.
TEST(TBLForm, MainApplicationHandleRaisesBeforeItIsSet) {
    try {
        TBLForm::MainApplicationHandle();
        FAIL() << "no exception before the handle was set";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("MainApplicationHandle not set"));
    }
    QWidget main;
    TBLForm::SetMainApplicationHandle(&main);
    EXPECT_EQ(TBLForm::MainApplicationHandle(), &main);
}

TEST(TBLForm, ShowModalListsTheFormAndMinimisingItMinimisesTheApplication) {
    QWidget main;
    main.show();
    TBLForm::SetMainApplicationHandle(&main);
    TBLForm form(&main);
    form.setWindowFlags(form.windowFlags() | Qt::WindowMinimizeButtonHint);
    bool listedWhileShown = false;
    bool mainMinimised = false;
    // A zero-delay single shot runs inside ShowModal's event loop. It sees the form while it is
    // modal, minimises it, and ends the loop with accept(), so ShowModal returns Accepted.
    QTimer::singleShot(0, &form, [&] {
        listedWhileShown = TBLForm::ModalForms().contains(&form) && form.IsModal();
        form.setWindowState(Qt::WindowMinimized);
        mainMinimised = main.isMinimized();
        form.accept();
    });
    EXPECT_EQ(form.ShowModal(), QDialog::Accepted);
    EXPECT_TRUE(listedWhileShown);
    EXPECT_TRUE(mainMinimised) << "minimising the modal form leaves the application on screen";
    // After ShowModal returns, the application window is no longer minimised and the form has left
    // the modal list.
    EXPECT_FALSE(main.isMinimized()) << "the application stays minimised after ShowModal";
    EXPECT_FALSE(TBLForm::ModalForms().contains(&form));
    EXPECT_FALSE(form.IsModal());
}

TEST(TBLForm, InsertHolderPanelTakesOverTheChildren) {
    QWidget control;
    auto* first = new QLabel(QStringLiteral("A"), &control);
    auto* second = new QLabel(QStringLiteral("B"), &control);
    // InsertHolderPanel moves the control's existing children into a new holder, which is itself a
    // child of the control and, once shown, takes the control's full size.
    QWidget* holder = TBLForm::InsertHolderPanel(&control);
    EXPECT_EQ(first->parentWidget(), holder);
    EXPECT_EQ(second->parentWidget(), holder);
    EXPECT_EQ(holder->parentWidget(), &control);
    control.resize(200, 100);
    control.show();
    ASSERT_TRUE(WaitFor([&] { return holder->size() == control.size(); })) << "the holder does not fill the control";
}
