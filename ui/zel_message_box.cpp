/*
 * Shows a text or a ready table above up to three buttons and ends with the pressed button's
 * answer. Both constructors meet in build, which creates the widgets; onInitDialog then fills,
 * measures and sizes them. A null m_external is what marks the text form, whose rows are made in
 * m_own. Both stages ask boxButtons for the same type, so the default button and the focused one
 * agree.
 */
#include "ui/zel_message_box.h"

#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cstring>

#include "common/lang.h"
#include "ui/draw_target.h"
#include "ui/message_dlg.h"
#include "ui/table_static.h"
#include "ui/ui_helpers.h"

namespace ui {

BoxButtons boxButtons(int type)
{
    // Shown buttons fill the slots from the right, and the default is the leftmost shown: type 1
    // leaves slot 0 empty and defaults to OK in slot 1.
    switch (type) {
    case 0: return {{{{nullptr, 0}, {nullptr, 0}, {"OK", 1}}}, 2};
    case 1: return {{{{nullptr, 0}, {"OK", 1}, {"Cancel", 2}}}, 1};
    case 3: return {{{{"Yes", 6}, {"No", 7}, {"Cancel", 2}}}, 0};
    case 4: return {{{{nullptr, 0}, {"Yes", 6}, {"No", 7}}}, 1};
    default: return {{{{nullptr, 0}, {nullptr, 0}, {nullptr, 0}}}, -1};
    }
}

} // namespace ui

CZelMessageBox::CZelMessageBox(const std::string& caption, const std::string& text, int type, QWidget* parent)
    : CEdgeDlg(IDD, parent ? parent : GetModalParent()), m_caption(caption), m_text(text), m_type(type)
{
    build();
}

CZelMessageBox::CZelMessageBox(const std::string& caption, const CUDrawList* table, int type, QWidget* parent)
    : CEdgeDlg(IDD, parent ? parent : GetModalParent()), m_caption(caption), m_type(type), m_external(table)
{
    build();
}

void CZelMessageBox::build()
{
    setWindowTitle("Message");
    m_static = new CTableStatic(palette().color(QPalette::Button), this);
    m_static->setProperty("ctrlId", int(IDC_TABLE));
    // A table taller or wider than the screen scrolls inside the box.
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The scroll area takes over ownership of the table widget here, although it was created as a
    // child of the box.
    m_scroll->setWidget(m_static);
    contentLayout()->addWidget(m_scroll, 1);

    const int ids[3] = {IDC_BUTTON1, IDC_BUTTON2, IDC_BUTTON3};
    const ui::BoxButtons table = ui::boxButtons(m_type);
    for (std::size_t i = 0; i < 3; ++i) {
        const ui::BoxButton& button = table.buttons[i];
        auto* b = new QPushButton(this);
        b->setProperty("ctrlId", ids[i]);
        b->setMinimumSize(ui::dialogUnits(50, 14));
        // With auto-default on, Qt would make the focused button the default; off, the default
        // stays where setDefault puts it below.
        b->setAutoDefault(false);
        if (button.text) {
            b->setText(std::strcmp(button.text, "OK") == 0 ? QString("OK")
                                                          : QString::fromUtf8(translate(button.text)));
            // Copied by value because the button table is a local that is gone when the click
            // arrives.
            const int answer = button.answer;
            connect(b, &QPushButton::clicked, this, [this, answer] { done(answer); });
        } else {
            // A hidden button is still created and stored, so every entry of m_buttons is valid
            // for button().
            b->hide();
        }
        buttonLayout()->addWidget(b);
        m_buttons[i] = b;
    }
    // An unknown type has index -1, which the cast would turn into a huge subscript.
    if (table.defaultIndex >= 0)
        m_buttons[static_cast<std::size_t>(table.defaultIndex)]->setDefault(true);
}

void CZelMessageBox::onInitDialog()
{
    CEdgeDlg::onInitDialog();
    // The sender of a table waits while the box shows, and a layout writes
    // only measurements into the table, so the box lays it out in place.
    CUDrawList* table = const_cast<CUDrawList*>(m_external);
    if (!table) {
        // Emptied first so that a second initialisation does not double the rows. Empty lines
        // count: "a\n\nb" gives three rows, "a\n" two, and an empty text one.
        m_own.clear();
        std::size_t start = 0;
        for (;;) {
            const std::size_t nl = m_text.find('\n', start);
            const std::string line = m_text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
            m_own.addRow(new CUCellRow(line.c_str(), false));
            if (nl == std::string::npos)
                break;
            start = nl + 1;
        }
        m_font.setFace("Arial");
        m_font.setSize(15);
        m_own.setFont(&m_font);
        table = &m_own;
    }
    ui::QtTextMeasurer measurer(font());
    // The extent is read after the layout that measures the rows.
    table->layout(measurer);
    const CUSize extent = table->getExtent();
    m_static->setFixedSize(extent.cx, extent.cy + 5);
    m_static->setTable(table);
    // An extent of 300 x 200 asks for 340 x 300. The minimum size is applied before the screen
    // limit, so the limit has the last word and the scroll area takes up the difference.
    resize(ui::capToScreen(QSize(extent.cx + 40, extent.cy + 100).expandedTo(minimumSizeHint()), this));

    const ui::BoxButtons buttons = ui::boxButtons(m_type);
    if (buttons.defaultIndex >= 0)
        m_buttons[static_cast<std::size_t>(buttons.defaultIndex)]->setFocus();
    if (!m_caption.empty())
        setWindowTitle(QString::fromUtf8(m_caption));
    else
        setWindowTitle(QString::fromUtf8(translate("Message")));
}
