// BLTranslateWidgets.h: the part of window translation that needs Qt Widgets: texts that are not
// properties (header and item texts of trees, tables and lists, combo box items, tab texts, the name
// filters of file dialogs) and the interface font. InstallWidgetTranslation() hooks it into
// TranslateComponent; the program calls it once at start. GUI thread only.
#pragma once
#include <QString>

// Makes TranslateComponent (and so TranslateComponentTree) translate widgets' item texts and give
// every control with a parent the interface font.
void InstallWidgetTranslation();

// Qt's own texts (the file dialog's labels and buttons, context menus of edits, the browser engine's
// context menu and page actions) follow the current display language: Qt's catalogues for it are
// installed, those of an earlier language removed.
// Translating a window calls it; call it before showing Qt's own dialogs.
void FollowDisplayLanguageInQtTexts();

// The family of the system's interface font (Qt's general system font).
QString InterfaceFontName();
