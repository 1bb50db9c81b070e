/*
 * Tests TranslateComponentTree, which replaces "!!"-marked texts throughout a widget tree with the
 * current language's text. It can do so again after the language changes, because the first pass
 * leaves a TUebersetzungsobject record on the object. Further tests cover file dialog filters, the
 * mark-only fallback without a plugin manager, the interface font given to controls, and Qt's own
 * texts following the display language. The fixture empties the translator extension and installs
 * widget translation before each test, then restores the previous extension. Tests that need real
 * translations first install a TLanguageFolder with the program libraries and call SetLanguage.
 */
#include "errors/LanguageTestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

#include "errors/BLTranslateWidgets.h"

namespace {

// A window with one of each kind of text the translation reaches, all marked German texts.
struct TWindow {
    // Form comes first because members are built in declaration order, and every later widget
    // needs it as parent. Deleting Form deletes all of them.
    std::unique_ptr<QWidget> Form = std::make_unique<QWidget>();
    QLabel* Label = new QLabel(QStringLiteral("!!Fehler in Datei:"), Form.get());
    QPushButton* Button = new QPushButton(QStringLiteral("!!Deutsch"), Form.get());
    QLineEdit* Edit = new QLineEdit(Form.get());
    QGroupBox* Group = new QGroupBox(QStringLiteral("!!Englisch"), Form.get());
    // The action is a plain QObject child of Form, not a widget, and its expected translation
    // shows that the walk reaches such children as well.
    QAction* Action = new QAction(QStringLiteral("!!Französisch"), Form.get());
    // Tree, Table, Combo and Tabs hang below Group, so the translation has to go more than one
    // level deep.
    QTreeWidget* Tree = new QTreeWidget(Group);
    QTableWidget* Table = new QTableWidget(1, 2, Group);
    QComboBox* Combo = new QComboBox(Group);
    QTabWidget* Tabs = new QTabWidget(Group);

    TWindow() {
        Form->setWindowTitle(QStringLiteral("!!Ruridad wird geladen..."));
        Button->setToolTip(QStringLiteral("!!Es sind keine Änderungen möglich."));
        Edit->setPlaceholderText(QStringLiteral("!!Ungültiger Dateiname übergeben"));
        // In every language row the expected text is "Nutzer!!eingabe" unchanged.
        Edit->setText(QStringLiteral("Nutzer!!eingabe"));  // what the user typed is never touched
        // "Nr." carries no mark and stays "Nr." in every row.
        Tree->setHeaderLabels({QStringLiteral("!!Spanisch"), QStringLiteral("Nr.")});
        // A top-level item with one child, so nested tree items are reached too.
        new QTreeWidgetItem(new QTreeWidgetItem(Tree, {QStringLiteral("!!Italienisch")}), {QStringLiteral("!!Polnisch")});
        Table->setHorizontalHeaderLabels({QStringLiteral("!!Dänisch"), QStringLiteral("!!Finnisch")});
        // Only cell (0, 1) gets an item, and Texts reads only that cell.
        Table->setItem(0, 1, new QTableWidgetItem(QStringLiteral("!!Schwedisch")));
        Combo->addItems({QStringLiteral("!!Griechisch"), QStringLiteral("!!Türkisch")});
        Tabs->addTab(new QWidget, QStringLiteral("!!Russisch"));
        auto* layout = new QVBoxLayout(Form.get());
        for (QWidget* widget : {static_cast<QWidget*>(Label), static_cast<QWidget*>(Button), static_cast<QWidget*>(Edit),
                                static_cast<QWidget*>(Group)})
            layout->addWidget(widget);
        auto* groupLayout = new QVBoxLayout(Group);
        for (QWidget* widget : {static_cast<QWidget*>(Tree), static_cast<QWidget*>(Table), static_cast<QWidget*>(Combo),
                                static_cast<QWidget*>(Tabs)})
            groupLayout->addWidget(widget);
    }

    // Every text the window shows, in a fixed order.
    QStringList Texts() const {
        // The 18 texts come in the same order as each row's Expected list.
        return {Form->windowTitle(), Label->text(), Button->text(), Button->toolTip(), Edit->placeholderText(),
                Edit->text(), Group->title(), Action->text(), Tree->headerItem()->text(0),
                Tree->headerItem()->text(1), Tree->topLevelItem(0)->text(0), Tree->topLevelItem(0)->child(0)->text(0),
                Table->horizontalHeaderItem(0)->text(), Table->horizontalHeaderItem(1)->text(),
                Table->item(0, 1)->text(), Combo->itemText(0), Combo->itemText(1), Tabs->tabText(0)};
    }
};

class TranslateComponentTreeTest : public ::testing::Test {
protected:
    // An empty extension replaces whatever was set, so only the built-in handling is tested. The
    // previous one is kept for TearDown.
    void SetUp() override { FPrevious = SetComponentTranslatorExtension({}); InstallWidgetTranslation(); }
    void TearDown() override { SetComponentTranslatorExtension(FPrevious); }

private:
    TComponentTranslatorExtension FPrevious;
};

}  // namespace

TEST_F(TranslateComponentTreeTest, TranslatesEveryTextAndAgainAfterTheLanguageChanged) {
    TLanguageFolder folder;
    folder.AddProgramLibraries();
    // The installed libraries cover EN and FR but not IT, which falls back to English.
    folder.Install();
    TWindow window;

    struct Row {
        const char* Language;
        QStringList Expected;
    };
    // German comes last, so the original texts must come back, without marks, after other
    // languages have replaced them.
    const Row rows[] = {
        {"EN",
         {"Loading Ruridad...", "Error in file:", "German", "No changes can be made.", "Invalid file name",
          "Nutzer!!eingabe", "English", "French", "Spanish", "Nr.", "Italian", "Polish", "Danish", "Finnish", "Swedish",
          "Greek", "Turkish", "Russian"}},
        // The second pass finds no marks any more: it goes through the records of the first.
        {"FR",
         {"Chargement de Ruridad...", "Erreur dans le fichier :", "Allemand", "Aucune modification n'est possible.",
          "Nom de fichier non valide", "Nutzer!!eingabe", "Anglais", "Français", "Espagnol", "Nr.", "Italien",
          "Polonais", "Danois", "Finnois", "Suédois", "Grec", "Turc", "Russe"}},
        {"IT",  // no Italian library: English
         {"Loading Ruridad...", "Error in file:", "German", "No changes can be made.", "Invalid file name",
          "Nutzer!!eingabe", "English", "French", "Spanish", "Nr.", "Italian", "Polish", "Danish", "Finnish", "Swedish",
          "Greek", "Turkish", "Russian"}},
        {"DE",
         {"Ruridad wird geladen...", "Fehler in Datei:", "Deutsch", "Es sind keine Änderungen möglich.",
          "Ungültiger Dateiname übergeben", "Nutzer!!eingabe", "Englisch", "Französisch", "Spanisch", "Nr.",
          "Italienisch", "Polnisch", "Dänisch", "Finnisch", "Schwedisch", "Griechisch", "Türkisch", "Russisch"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Language);
        SetLanguage(QString::fromLatin1(row.Language));
        // The same window is translated again for each row, without being rebuilt.
        TranslateComponentTree(window.Form.get());
        EXPECT_EQ(window.Texts(), row.Expected);
        // For the eye: the window in each language, under <build>/screenshots.
        QDir().mkpath(QStringLiteral(BL_SCREENSHOTS_DIR));
        // A fixed size makes the pictures of the four languages the same size.
        window.Form->resize(420, 520);
        EXPECT_TRUE(window.Form->grab().save(
            QStringLiteral(BL_SCREENSHOTS_DIR "/translated_window_%1.png").arg(QLatin1String(row.Language))));
    }
}

TEST_F(TranslateComponentTreeTest, ANewMarkedTextReplacesTheRecordOfTheOldOne) {
    TLanguageFolder folder;
    folder.AddProgramLibraries();
    folder.Install();
    SetLanguage("EN");
    QLabel label(QStringLiteral("!!Deutsch"));
    TranslateComponentTree(&label);
    EXPECT_EQ(label.text(), "German");
    // Setting a new marked text makes the next pass take it as the source. In French the label
    // therefore reads "Anglais", not "Allemand".
    label.setText(QStringLiteral("!!Englisch"));
    TranslateComponentTree(&label);
    EXPECT_EQ(label.text(), "English");
    SetLanguage("FR");
    TranslateComponentTree(&label);
    EXPECT_EQ(label.text(), "Anglais");
    // There is still exactly one record object, so the new record replaced the old one.
    EXPECT_EQ(label.findChildren<TUebersetzungsobject*>().size(), 1);
}

TEST_F(TranslateComponentTreeTest, WithoutManagerRemovesEveryMark) {
    ASSERT_EQ(GetPluginManager(), nullptr);
    // Every "!!" is removed, at the start, inside and at the end, when no manager can translate.
    QLabel label(QStringLiteral("!!Achtung!! Datei"));
    label.setToolTip(QStringLiteral("Hinweis!!"));
    TranslateComponentTree(&label);
    EXPECT_EQ(label.text(), "Achtung Datei");
    EXPECT_EQ(label.toolTip(), "Hinweis");
}

TEST_F(TranslateComponentTreeTest, TranslatesFileDialogFiltersAndKeepsTheChosenOne) {
    TLanguageFolder folder;
    folder.AddProgramLibraries();
    folder.Install();
    SetLanguage("EN");
    QFileDialog dialog;
    // With Qt's own dialog widget, the filters and the selection stay readable through
    // QFileDialog.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowTitle(QStringLiteral("!!Fehler in Datei:"));
    dialog.setNameFilters({QStringLiteral("!!Deutsch (*.de)"), QStringLiteral("!!Englisch (*.en)")});
    // The marked filter is selected, so the check below shows the selection follows the changed
    // filter text.
    dialog.selectNameFilter(QStringLiteral("!!Englisch (*.en)"));
    TranslateComponentTree(&dialog);
    // Filters are translated as whole texts: the table holds none of these, so only the mark goes.
    EXPECT_EQ(dialog.nameFilters(), QStringList({"Deutsch (*.de)", "Englisch (*.en)"}));
    EXPECT_EQ(dialog.selectedNameFilter(), "Englisch (*.en)");
    EXPECT_EQ(dialog.windowTitle(), "Error in file:");
}

TEST_F(TranslateComponentTreeTest, GivesControlsTheInterfaceFontButNotWindows) {
    QWidget form;
    QFont odd = form.font();
    // A family that does not exist makes any match at the label a sure sign of the change.
    odd.setFamily(QStringLiteral("Some Font That Does Not Exist"));
    form.setFont(odd);
    auto* label = new QLabel(QStringLiteral("x"), &form);
    TranslateComponentTree(&form);
    EXPECT_FALSE(InterfaceFontName().isEmpty());
    EXPECT_EQ(label->font().family(), InterfaceFontName());
    // The window keeps its own font, and only the child control is changed.
    EXPECT_EQ(form.font().family(), odd.family());
}

// Qt's file dialog showed "Look in" and "Save" in a German program: Qt's own texts now follow the
// display language, and go back to English when it changes again.
TEST(FollowDisplayLanguageInQtTexts, QtsOwnTextsFollowTheDisplayLanguage) {
    // The language and Qt's texts are restored at the end, so later tests see the state they
    // started with.
    const QString remembered = GetLanguage();
    struct Row { const char* Language; const char* LookIn; };
    // Qt's catalogue is used wherever Qt has one, also for a language our own libraries lack.
    const Row rows[] = {{"DE", "Suchen in:"}, {"FR", "Voir dans :"}, {"EN", "Look in:"}, {"IT", "Cerca in:"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Language);
        SetLanguage(QString::fromLatin1(row.Language));
        FollowDisplayLanguageInQtTexts();
        // Looks up "Look in:" in context "QFileDialog", which reads Qt's installed translation.
        EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QString::fromUtf8(row.LookIn));
    }
    SetLanguage(remembered);
    FollowDisplayLanguageInQtTexts();
}
