// Printing and print preview of the editor's buffer or block.
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "editors/gui/editor_host.h"
#include "editors/gui/hex_wnd.h"
#include "platform/codepage.h"
#include "ui/ui_helpers.h"

PrintLayout CHexWnd::printLayout(QPrinter& printer, bool selection)
{
    // Font metrics are taken against the printer, so line height, text width and page size are all
    // in that printer's pixels. A layout therefore fits only the printer it was made for.
    PrintLayout l;
    l.font = QFont("Courier New");
    l.font.setPointSize(10);
    l.font.setStyleHint(QFont::TypeWriter);
    QFontMetrics fm(l.font, &printer);
    l.lineHeight = std::max(1, fm.height() + fm.leading());
    l.ascent = fm.ascent();
    QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    l.plan = m_core->planPrint(selection, page.height(), l.lineHeight);
    l.width = fm.horizontalAdvance(QString::fromStdString(cp1251ToUtf8(m_core->formatPrintLine(0))));
    l.left = (page.width() - l.width) / 2;
    return l;
}

void CHexWnd::paintPrintPage(QPainter& painter, const PrintLayout& l, int page)
{
    painter.setFont(l.font);
    painter.setPen(Qt::black);
    std::string header = HexEditorCore::printHeader(editorHost().documentPath(), editorHost().documentTitle(), page);
    painter.drawText(l.left, 2 * l.lineHeight + l.ascent, QString::fromStdString(cp1251ToUtf8(header)));
    // With a line height of 100 the header sits at 200, the rule at 350 and the first data line at
    // 500, the fifth line height.
    int ruleY = 2 * l.lineHeight + 3 * l.lineHeight / 2;
    painter.drawLine(l.left, ruleY, l.left + l.width, ruleY);
    // An empty plan still gets its header and rule.
    if (l.plan.printLines == 0)
        return;
    int64_t first = static_cast<int64_t>(page - 1) * l.plan.linesPerPage;
    int64_t last = std::min(l.plan.printLines - 1, first + l.plan.linesPerPage - 1);
    for (int64_t i = first; i <= last; ++i) {
        int y = static_cast<int>((i - first + 5) * l.lineHeight);
        painter.drawText(l.left, y + l.ascent, QString::fromStdString(cp1251ToUtf8(m_core->formatPrintLine(i))));
    }
}

PrintLayout CHexWnd::printDocument(QPrinter& printer, bool selection)
{
    PrintLayout l = printLayout(printer, selection);
    QPainter painter;
    if (!painter.begin(&printer))
        return l;
    for (int p = 1; p <= l.plan.pages; ++p) {
        if (p > 1)
            printer.newPage();
        paintPrintPage(painter, l, p);
    }
    painter.end();
    return l;
}

void CHexWnd::print(bool preview)
{
    // Owns a printer only when the host has none, and must outlive both dialogs.
    std::unique_ptr<QPrinter> own;
    QPrinter* printer = editorHost().printer();
    if (!printer) {
        own = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer = own.get();
    }
    m_core->printFrom = 0;
    m_core->printTo = m_core->size();
    if (preview) {
        QPrintPreviewDialog dlg(printer, this);
        // The preview asks again whenever it needs new pages, so the layout is recomputed for the
        // printer it passes in.
        connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { printDocument(*p, false); });
        RunModal(dlg);
        return;
    }
    QPrintDialog dlg(printer, this);
    bool block = m_core->hasBlock();
    dlg.setOption(QAbstractPrintDialog::PrintSelection, block);
    if (block)
        dlg.setPrintRange(QAbstractPrintDialog::Selection);
    if (RunModal(dlg) != QDialog::Accepted)
        return;
    printDocument(*printer, dlg.printRange() == QAbstractPrintDialog::Selection);
}
