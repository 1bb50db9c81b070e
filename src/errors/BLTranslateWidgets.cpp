/*
 * Extends component translation to texts that Qt keeps outside properties, and sets the interface
 * font on controls. InstallWidgetTranslation registers TranslateWidgetTexts as the extension. For
 * each widget, it switches Qt's catalogues when the widget is a window, applies the font, and
 * then, depending on the widget's class, walks its items. Each item text goes to
 * TranslatePropertyText with an identifier built from the item's position, and a text is written
 * back only when it changes. FollowDisplayLanguageInQtTexts keeps a static record of the installed
 * Qt catalogues and the language they were loaded for.
 */
#include "errors/BLTranslateWidgets.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QListWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QTranslator>
#include <QToolBox>
#include <QTreeWidget>

#include <memory>
#include <utility>
#include <vector>

#include "errors/_LanguageDLL.h"

namespace {

// Translates one item text of Owner; Ident names the item among Owner's texts.
QString TranslateItem(QObject* Owner, const QString& Text, const QString& Ident) {
    // An empty text is returned as it is, without a lookup.
    return Text.isEmpty() ? Text : TranslatePropertyText(Owner, Text, Ident);
}

// Calls Set only when the text changes, so views do not repaint or emit for nothing.
template <typename TSet>
void Retext(QObject* Owner, const QString& Text, const QString& Ident, TSet Set) {
    const QString translated = TranslateItem(Owner, Text, Ident);
    if (translated != Text)
        Set(translated);
}

// The design gives every control with a parent the interface font, except symbol fonts; windows keep
// the application's font. Only the family changes, so size and weight still follow the parent.
void ApplyInterfaceFont(QWidget* Widget) {
    // Windows keep their font; only widgets with a parent get the interface family.
    if (!Widget->parentWidget())
        return;
    const QString family = InterfaceFontName();
    QFont font = Widget->font();
    // A font that already has the family is left alone, and so is a symbol font, whose glyphs
    // would be lost under a text family.
    if (font.family() == family || QFontDatabase::writingSystems(font.family()).contains(QFontDatabase::Symbol))
        return;
    font.setFamily(family);
    Widget->setFont(font);
}

void TranslateTreeWidget(QTreeWidget* Tree) {
    QTreeWidgetItem* header = Tree->headerItem();
    // The header item may be null; the loop condition checks it before reading the column count.
    for (int column = 0; header && column < header->columnCount(); ++column)
        Retext(Tree, header->text(column), QStringLiteral("HeaderSections%1").arg(column),
               [&](const QString& text) { header->setText(column, text); });
    // Items are named by their path of indexes ("Items0.2;1": column 1 of the third child of the
    // first top-level item). An explicit stack: the depth of a tree is the data's.
    std::vector<std::pair<QTreeWidgetItem*, QString>> pending;
    // Top-level items are pushed in reverse so that the first one is popped first, keeping
    // document order; each starts its path with its own index, such as "0".
    for (int i = Tree->topLevelItemCount() - 1; i >= 0; --i)
        pending.emplace_back(Tree->topLevelItem(i), QString::number(i));
    while (!pending.empty()) {
        const auto [item, path] = pending.back();
        pending.pop_back();
        for (int column = 0; column < item->columnCount(); ++column)
            Retext(Tree, item->text(column), QStringLiteral("Items%1;%2").arg(path, QString::number(column)),
                   [&](const QString& text) { item->setText(column, text); });
        // Children are also pushed in reverse, and each extends its parent's path: the third child
        // of "0" gets "0.2".
        for (int i = item->childCount() - 1; i >= 0; --i)
            pending.emplace_back(item->child(i), path + u'.' + QString::number(i));
    }
}

void TranslateTableWidget(QTableWidget* Table) {
    for (int column = 0; column < Table->columnCount(); ++column) {
        // Header cells without an item are skipped, and so are empty cells below.
        if (QTableWidgetItem* item = Table->horizontalHeaderItem(column))
            Retext(Table, item->text(), QStringLiteral("HeaderSections%1").arg(column),
                   [&](const QString& text) { item->setText(text); });
    }
    for (int row = 0; row < Table->rowCount(); ++row) {
        if (QTableWidgetItem* item = Table->verticalHeaderItem(row))
            Retext(Table, item->text(), QStringLiteral("RowSections%1").arg(row),
                   [&](const QString& text) { item->setText(text); });
        for (int column = 0; column < Table->columnCount(); ++column) {
            if (QTableWidgetItem* item = Table->item(row, column))
                Retext(Table, item->text(), QStringLiteral("Cells%1;%2").arg(QString::number(column), QString::number(row)),
                       [&](const QString& text) { item->setText(text); });
        }
    }
}

void TranslateListWidget(QListWidget* List) {
    for (int row = 0; row < List->count(); ++row) {
        QListWidgetItem* item = List->item(row);
        // The item at a row below count() is used without a null check.
        Retext(List, item->text(), QStringLiteral("Items%1").arg(row), [&](const QString& text) { item->setText(text); });
    }
}

void TranslateComboBox(QComboBox* Combo) {
    for (int index = 0; index < Combo->count(); ++index)
        Retext(Combo, Combo->itemText(index), QStringLiteral("Items%1").arg(index),
               [&](const QString& text) { Combo->setItemText(index, text); });
}

void TranslateTabBar(QTabBar* Tabs) {
    for (int index = 0; index < Tabs->count(); ++index) {
        // The tab text and the tab tooltip have separate keys, so both are translated at the same
        // index.
        Retext(Tabs, Tabs->tabText(index), QStringLiteral("Tabs%1").arg(index),
               [&](const QString& text) { Tabs->setTabText(index, text); });
        Retext(Tabs, Tabs->tabToolTip(index), QStringLiteral("TabHints%1").arg(index),
               [&](const QString& text) { Tabs->setTabToolTip(index, text); });
    }
}

void TranslateToolBox(QToolBox* Box) {
    for (int index = 0; index < Box->count(); ++index)
        Retext(Box, Box->itemText(index), QStringLiteral("Items%1").arg(index),
               [&](const QString& text) { Box->setItemText(index, text); });
}

void TranslateFileDialog(QFileDialog* Dialog) {
    const QStringList filters = Dialog->nameFilters();
    QStringList translated;
    for (int index = 0; index < filters.size(); ++index)
        translated << TranslateItem(Dialog, filters[index], QStringLiteral("FileType%1").arg(index));
    // When no filter changed, the dialog is not touched, so the current selection stays as it is.
    if (translated == filters)
        return;
    // Setting the filters selects the first one; keep the one that was chosen.
    const qsizetype selected = filters.indexOf(Dialog->selectedNameFilter());
    Dialog->setNameFilters(translated);
    if (selected >= 0)
        Dialog->selectNameFilter(translated[selected]);
}

void TranslateWidgetTexts(QObject* Component) {
    // Non-widget components are ignored here.
    auto* widget = qobject_cast<QWidget*>(Component);
    if (!widget)
        return;
    if (widget->isWindow())
        FollowDisplayLanguageInQtTexts();
    ApplyInterfaceFont(widget);
    // Only the first matching class is handled, because the branches are exclusive.
    if (auto* tree = qobject_cast<QTreeWidget*>(widget))
        TranslateTreeWidget(tree);
    else if (auto* table = qobject_cast<QTableWidget*>(widget))
        TranslateTableWidget(table);
    else if (auto* list = qobject_cast<QListWidget*>(widget))
        TranslateListWidget(list);
    else if (auto* combo = qobject_cast<QComboBox*>(widget))
        TranslateComboBox(combo);
    else if (auto* tabs = qobject_cast<QTabBar*>(widget))
        TranslateTabBar(tabs);
    else if (auto* box = qobject_cast<QToolBox*>(widget))
        TranslateToolBox(box);
    else if (auto* dialog = qobject_cast<QFileDialog*>(widget))
        TranslateFileDialog(dialog);
}

}  // namespace

// After this call, translating any component also runs TranslateWidgetTexts on it.
void InstallWidgetTranslation() { SetComponentTranslatorExtension(&TranslateWidgetTexts); }

void FollowDisplayLanguageInQtTexts() {
    struct TQtCatalogues {
        QString Language;  // the display language the catalogues were chosen for
        std::vector<std::unique_ptr<QTranslator>> Translators;
    };
    // Static, so the record survives between calls and keeps the installed translators alive.
    static TQtCatalogues current;
    // The language is lower-cased before comparing, so a change in letter case alone does not
    // reload the catalogues.
    const QString language = GetLanguage().toLower();
    if (language == current.Language)
        return;
    current.Language = language;
    // The previous language's translators are uninstalled before they are destroyed by clear().
    for (const auto& translator : current.Translators)
        QCoreApplication::removeTranslator(translator.get());
    current.Translators.clear();
    // Qt's texts are English; another language's catalogue replaces them where one is installed:
    // Qt's widgets and dialogs, and the browser engine's (context menu, page actions).
    for (const QString& catalogue : {QStringLiteral("qtbase"), QStringLiteral("qtwebengine")}) {
        auto translator = std::make_unique<QTranslator>();
        // QTranslator::load looks in Qt's translations directory for the catalogue name, "_" and
        // suffixes derived from the locale. A translator is kept only when both loading and
        // installing succeed; otherwise it is destroyed at the end of the iteration.
        if (translator->load(QLocale(language), catalogue, QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
            QCoreApplication::installTranslator(translator.get()))
            current.Translators.push_back(std::move(translator));
    }
}

// Reads Qt's general system font each time it is called.
QString InterfaceFontName() { return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(); }
