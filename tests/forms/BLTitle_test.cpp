// TBLTitle: its fonts, its translation with the window and its heading for screen readers, and how it
// looks above a button panel.
#include "AccessibilityTestSupport.h"
#include "ScreenshotTestSupport.h"
#include "TestSupport.h"
#include "errors/LanguageTestSupport.h"
#include "errors/_LanguageDLL.h"
#include "forms/BLButtonPanel.h"
#include "forms/BLForms.h"
#include "forms/BLTitle.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>
#include <gtest/gtest.h>

TEST(TBLTitle, SubCaptionIsNotBoldAndTwoPointsSmaller) {
    TBLTitle title;
    title.SetSubCaption("Unterzeile");
    // The pixel sizes differ by 3, which is the 2.67 pixels of two points rounded.
    const QFont sub = title.SubCaptionFont();
    EXPECT_TRUE(title.font().bold());
    EXPECT_FALSE(sub.bold());
    // Two points at 96 pixels per inch are 2.67 pixels.
    EXPECT_EQ(title.font().pixelSize() - sub.pixelSize(), 3);
}

TEST(TBLTitle, IsTranslatedWithItsWindowAndReadAsItsHeading) {
    TLanguageFolder folder;
    folder.AddProgramLibraries();
    folder.Install();
    struct Row { const char* Language; const char* Heading; const char* Description; };
    // Each row switches the language first and then builds a new form, so the marked texts are
    // translated into that language when the form is shown.
    const Row rows[] = {
        {"DE", "Fehlerdetails", "Speichern..."},
        {"FR", "Détails de l'erreur", "Enregistrer..."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Language);
        SetLanguage(QString::fromLatin1(row.Language));
        TBLForm form;
        auto* layout = new QVBoxLayout(&form);
        auto* title = new TBLTitle(&form);
        // Marked texts, as a window definition holds them; only properties are translated.
        title->SetCaption("!!Fehlerdetails");
        title->SetSubCaption("!!Speichern...");
        layout->addWidget(title);
        form.show();
        // Translation happens after show(), so the test waits until neither the window title nor
        // the caption still carries the marker.
        ASSERT_TRUE(WaitFor([&] { return !form.windowTitle().startsWith("!!") && !title->Caption().startsWith("!!"); }))
            << title->Caption().toStdString();
        EXPECT_EQ(title->Caption(), QString::fromUtf8(row.Heading));
        // HeadingOf reads the form's heading for screen readers, which is the title's translated
        // caption; the sub-caption becomes the title's accessible description.
        EXPECT_EQ(HeadingOf(&form), QString::fromUtf8(row.Heading));
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(title);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->text(QAccessible::Description), QString::fromUtf8(row.Description));
    }
}

TEST(TBLTitle, ScreenshotWithButtonPanel) {
    TBLForm form;
    form.SetCaption("Katalog exportieren");
    auto* layout = new QVBoxLayout(&form);
    // No margins or spacing, so the title band, body and button panel meet edge to edge in the
    // picture.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* title = new TBLTitle(&form);
    title->setFixedHeight(50);
    title->SetCaption("Katalog exportieren");
    title->SetSubCaption("Wählen Sie das Ziel und die Sprachen des Exports.");
    layout->addWidget(title);
    auto* body = new QLabel("Der Export enthält alle Baugruppen und Preise des gewählten Modells.", &form);
    body->setWordWrap(true);
    body->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(body, 1);
    auto* panel = new TBLButtonPanel(&form);
    panel->AddCustomButton("btnVorschau", "!!Vorschau", false, 75);
    panel->SetCustomButtonsLeft(true);
    layout->addWidget(panel);
    form.resize(440, 200);
    form.show();
    // As in the button panel tests, the buttons are arranged only after the panel has taken the
    // form's full 440 pixels. processEvents lets the layout settle and paint before the capture.
    ASSERT_TRUE(WaitFor([&] { return panel->PanelUnten()->width() == 440; }));
    panel->ArrangeButtons();
    QApplication::processEvents();
    SaveScreenshot(&form, "title_band_button_panel");
    auto* flat = new TBLTitle(&form);
    flat->SetTitleStyle(TTitleStyle::tsFlat);
    flat->setFixedHeight(50);
    flat->SetCaption("Flacher Titel");
    flat->SetGlyph(form.style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    // A flat title with an icon glyph is inserted above the band for a second picture of the same
    // form.
    layout->insertWidget(0, flat);
    QApplication::processEvents();
    SaveScreenshot(&form, "title_band_flat");
}
