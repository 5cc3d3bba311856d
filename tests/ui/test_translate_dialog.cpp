// Translation of dialogs, the translated bases and window messages.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "common/hooks.h"
#include "common/lang.h"
#include "common/um_codes.h"
#include "tests/support/trace_capture.h"
#include "tests/ui/ui_test_util.h"
#include "ui/cwnd.h"
#include "ui/lng_dialogs.h"

namespace {

// Each line pairs a quoted source text with its quoted translation. "typed" is in the map on
// purpose: an edit that still shows it was skipped, and did not merely lack a term.
const char* const kMap =
    "\"Port\" \"Порт\"\n"
    "\"Start\" \"Пуск\"\n"
    "\"Fast\" \"Быстро\"\n"
    "\"Options\" \"Параметры\"\n"
    "\"Settings\" \"Настройки\"\n"
    "\"typed\" \"набрано\"\n"
    "\"Gone\" \"\"\n"
    "\"OK\" \"Да\"\n"
    "\"Help\" \"Справка\"\n"
    "\"Cancel\" \"Отмена\"\n"
    "\"General\" \"Общие\"\n";

class TranslateDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::resetUiState();
        // Only the map is loaded here. Each test picks its own language, since one needs language
        // 0 and another switches while it runs.
        loadLangDataFromBytes(kMap);
    }
    void TearDown() override { ui::resetUiState(); }
};

// A dialog with one control of each kind; ids 11.. in creation order.
struct Form {
    QWidget window;
    // The pointers own nothing. Every control ends up a descendant of window, through the layout
    // or through the group box, and is deleted with it.
    QLabel* label;
    QPushButton* button;
    QRadioButton* radio;
    QGroupBox* group;
    QLabel* nested;
    QLabel* empty;
    QLabel* gone;
    // The line edit, the plain text edit and the combo box get no ctrlId, so an id list cannot
    // name them; only the translation of the whole dialog could reach them.
    QLineEdit* line;
    QPlainTextEdit* plain;
    QComboBox* combo;

    Form()
    {
        window.setWindowTitle("Settings");
        auto* layout = new QVBoxLayout(&window);
        label = add<QLabel>(layout, 11, "Port");
        button = add<QPushButton>(layout, 12, "Start");
        radio = add<QRadioButton>(layout, 13, "Fast");
        group = new QGroupBox("Options");
        group->setProperty("ctrlId", 14);
        layout->addWidget(group);
        // This label is a child of the group box, one level below the window, so finding it takes
        // a search that goes into nested children.
        nested = new QLabel("Port", group);
        nested->setProperty("ctrlId", 15);
        empty = add<QLabel>(layout, 16, "");
        gone = add<QLabel>(layout, 17, "Gone");
        line = new QLineEdit("typed");
        layout->addWidget(line);
        plain = new QPlainTextEdit("typed");
        layout->addWidget(plain);
        combo = new QComboBox;
        combo->addItem("typed");
        // An editable combo box has a QLineEdit of its own inside. A walk through the children
        // meets that too, so the test checks both the combo's text and the inner edit.
        combo->setEditable(true);
        layout->addWidget(combo);
    }
    // Works for any widget with a constructor from a text. The id is kept in the "ctrlId"
    // property, and addWidget() hands the new widget to the window.
    template <class W>
    W* add(QVBoxLayout* layout, int id, const char* text)
    {
        auto* w = new W(text);
        w->setProperty("ctrlId", id);
        layout->addWidget(w);
        return w;
    }
};

TEST_F(TranslateDialog, WholeDialogTranslatesTextsAndSkipsEdits)
{
    setLanguage(1);
    Form f;
    translateDialog(&f.window);
    EXPECT_EQ(f.window.windowTitle(), "Настройки");
    EXPECT_EQ(f.label->text(), "Порт");
    EXPECT_EQ(f.button->text(), "Пуск");
    EXPECT_EQ(f.radio->text(), "Быстро");
    EXPECT_EQ(f.group->title(), "Параметры");
    EXPECT_EQ(f.nested->text(), "Порт");
    EXPECT_EQ(f.empty->text(), "");
    EXPECT_EQ(f.gone->text(), "");  // a term mapped to "" empties it
    EXPECT_EQ(f.line->text(), "typed");
    EXPECT_EQ(f.plain->toPlainText(), "typed");
    EXPECT_EQ(f.combo->currentText(), "typed");
    EXPECT_EQ(f.combo->lineEdit()->text(), "typed");
}

TEST_F(TranslateDialog, IdListTranslatesOnlyThoseAndCaption)
{
    setLanguage(1);
    Form f;
    // 12 is the button and 15 the nested label. 999 belongs to no control of the form and must be
    // passed over without disturbing the others.
    const int ids[] = {12, 15, 999, 0};
    translateDialog(&f.window, ids);
    // The caption is translated although no id stands for it.
    EXPECT_EQ(f.window.windowTitle(), "Настройки");
    EXPECT_EQ(f.button->text(), "Пуск");
    EXPECT_EQ(f.nested->text(), "Порт");
    // Label 11 has the same text as label 15, which was translated, so the choice goes by id and
    // not by text.
    EXPECT_EQ(f.label->text(), "Port");
    EXPECT_EQ(f.group->title(), "Options");
}

TEST_F(TranslateDialog, LanguageZeroChangesNothing)
{
    setLanguage(0);
    Form f;
    translateDialog(&f.window);
    EXPECT_EQ(f.window.windowTitle(), "Settings");
    EXPECT_EQ(f.label->text(), "Port");
    EXPECT_EQ(f.gone->text(), "Gone");
}

TEST_F(TranslateDialog, LngEdgeDlgTranslatesAtInit)
{
    setLanguage(1);
    CLngEdgeDlg dlg(120, nullptr);
    dlg.setWindowTitle("Settings");
    auto* label = new QLabel("Port");
    dlg.contentLayout()->addWidget(label);
    auto* ok = new QPushButton("OK");
    dlg.buttonLayout()->addWidget(ok);
    // Adding controls translates nothing. The texts stay as written until the first show(), so a
    // dialog can be filled after its constructor has run.
    EXPECT_EQ(label->text(), "Port");
    // The capture must exist before the first show(), or messages written during translation would
    // be missed.
    TraceCapture trace;
    dlg.show();
    dlg.hide();
    dlg.show();  // translated once only
    EXPECT_EQ(label->text(), "Порт");
    EXPECT_EQ(ok->text(), "Да");
    EXPECT_EQ(dlg.windowTitle(), "Настройки");
    // The map knows "Порт" only as a translation, not as a source text. A second pass over the
    // dialog would look up such texts, and the search is there to notice a lookup that failed.
    EXPECT_EQ(trace.text().find("untranslated"), std::string::npos) << trace.text();
}

// Counts its initialisations and exposes one label, so a test can see both whether a page was set
// up and whether its texts were translated then.
struct CountingPage : CLngPropertyPage {
    int inits = 0;
    QLabel* label;
    explicit CountingPage(const char* caption)
    {
        setCaption(caption);
        auto* layout = new QVBoxLayout(this);
        label = new QLabel("Port");
        layout->addWidget(label);
        auto* group = new QGroupBox("Options");
        auto* inner = new QVBoxLayout(group);
        inner->addWidget(new QRadioButton("Fast"));
        inner->addWidget(new QRadioButton("Start"));
        layout->addWidget(group);
        layout->addStretch(1);
    }
    void onInitDialog() override
    {
        // The override replaces the base version, so it has to call it; the count goes up only
        // after the base has done its part.
        CLngPropertyPage::onInitDialog();
        ++inits;
    }
};

TEST_F(TranslateDialog, PropertySheetButtonsAndPages)
{
    setLanguage(1);
    TraceCapture trace;
    CLngPropertySheet sheet("Settings", nullptr, 0);
    auto* first = new CountingPage("General");
    auto* second = new CountingPage("Options");
    sheet.addPage(first);
    sheet.addPage(second);
    sheet.resize(360, 240);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // Buttons are found by id: 1 for OK, 2 for Cancel, 9 for Help. The cast gives null for a
    // missing item or another kind of widget, and the assertion then stops the test before a null
    // pointer is used.
    auto* ok = qobject_cast<QPushButton*>(findItem(&sheet, 1));
    auto* help = qobject_cast<QPushButton*>(findItem(&sheet, 9));
    auto* cancel = qobject_cast<QPushButton*>(findItem(&sheet, 2));
    ASSERT_TRUE(ok && help && cancel);
    EXPECT_EQ(ok->text(), "Да");
    EXPECT_EQ(help->text(), "Справка");
    EXPECT_EQ(cancel->text(), "Отмена");
    EXPECT_EQ(sheet.windowTitle(), "Настройки");
    EXPECT_EQ(sheet.tabWidget()->tabText(0), "Общие");
    // Both tab captions are translated at once, even though the second page has not been
    // initialised.
    EXPECT_EQ(sheet.tabWidget()->tabText(1), "Параметры");
    EXPECT_EQ(first->inits, 1);
    // A page is initialised when it is first made active, so the label of the hidden page is still
    // in the source language.
    EXPECT_EQ(second->inits, 0);
    EXPECT_EQ(first->label->text(), "Порт");
    EXPECT_EQ(second->label->text(), "Port");
    writeShot(sheet, "lng_sheet.png");

    sheet.setActivePage(1);
    EXPECT_EQ(sheet.activeIndex(), 1);
    sheet.setActivePage(0);
    // Pages can be activated by index or by pointer. This is the second visit to the page, and its
    // count must stay at 1.
    sheet.setActivePage(second);
    EXPECT_EQ(second->inits, 1);
    EXPECT_EQ(second->label->text(), "Порт");
    EXPECT_EQ(first->inits, 1);
    EXPECT_EQ(trace.text().find("untranslated"), std::string::npos) << trace.text();
}

TEST_F(TranslateDialog, PropertySheetResults)
{
    struct Page : CLngPropertyPage {
        bool allowLeave = false;
        int oks = 0;
        // Refuses at first, which keeps the sheet open when OK is pressed.
        bool onKillActive() override { return allowLeave; }
        void onOK() override { ++oks; }
    };
    CLngPropertySheet sheet(std::string("Settings"));
    auto* page = new Page;
    sheet.addPage(page);
    int helps = 0;
    QObject::connect(&sheet, &CLngPropertySheet::helpRequested, [&] { ++helps; });
    // exec() blocks until the sheet closes, so the clicks are queued beforehand and run inside its
    // event loop.
    QTimer::singleShot(0, &sheet, [&] {
        // click() is a slot of the button classes, not of QWidget, so it is called by name on the
        // widget that findItem() returns.
        findItem(&sheet, 9)->metaObject()->invokeMethod(findItem(&sheet, 9), "click");
        findItem(&sheet, 1)->metaObject()->invokeMethod(findItem(&sheet, 1), "click");
        EXPECT_TRUE(sheet.isVisible());  // the page refused
        page->allowLeave = true;
        findItem(&sheet, 1)->metaObject()->invokeMethod(findItem(&sheet, 1), "click");
    });
    EXPECT_EQ(sheet.exec(), 1);
    EXPECT_EQ(helps, 1);
    // OK was pressed twice but counted once: a page that refuses to be left gets no onOK().
    EXPECT_EQ(page->oks, 1);
    // The same sheet is run a second time, and Escape ends it with 2, the id of the Cancel button.
    QTimer::singleShot(0, &sheet, [&] { QTest::keyClick(&sheet, Qt::Key_Escape); });
    EXPECT_EQ(sheet.exec(), 2);
}

// Records the code and wParam of each window message it receives and reports it as handled; other
// events go on to QWidget.
struct MessageSink : QWidget {
    std::vector<std::pair<unsigned, uintptr_t>> got;
    bool event(QEvent* e) override
    {
        if (e->type() == ui::WindowMessageEvent::eventType()) {
            auto* m = static_cast<ui::WindowMessageEvent*>(e);
            got.emplace_back(m->code, m->wParam);
            return true;
        }
        return QWidget::event(e);
    }
};

TEST_F(TranslateDialog, SetLanguageSendsRebuildToWindow)
{
    ui::installWindowMessageHook();
    int frameCalls = 0;
    hooks().sendMainFrame = [&](unsigned, uintptr_t, intptr_t) -> intptr_t { return ++frameCalls; };
    // Allocated on the heap so that the test can delete the widget while the handle to it lives
    // on.
    auto* sink = new MessageSink;
    CWnd handle(sink);
    setLanguage(1, &handle);
    // No events are processed in between, so the message has to be delivered before setLanguage()
    // returns.
    ASSERT_EQ(sink->got.size(), 1u);
    EXPECT_EQ(sink->got[0], std::make_pair(unsigned(UM_REBUILD_UI), uintptr_t(1)));
    EXPECT_EQ(frameCalls, 0);
    delete sink;
    setLanguage(0, &handle);  // the widget is gone: nothing, no crash
    EXPECT_EQ(getLanguage(), 0);
    // A handle whose widget is gone does not fall back to the main frame; only a call without a
    // window goes there.
    EXPECT_EQ(frameCalls, 0);
    setLanguage(1);  // no window: the main frame
    EXPECT_EQ(frameCalls, 1);
}

} // namespace
