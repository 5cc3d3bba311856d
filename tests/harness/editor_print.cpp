// The editor's print path into a PDF.
//   editor_print --size N --fill ramp --title T [--block A:B] [--page-mm WxH] --pdf F
// prints "lines=L linesPerPage=N pages=P".
#include <QApplication>
#include <QPageSize>
#include <QPrinter>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "buffers/data_exch.h"
#include "buffers/device_context.h"
#include "common/styles.h"
#include "editors/gui/editor_host.h"
#include "editors/gui/hex_wnd.h"

int main(int argc, char** argv)
{
    // Must come before the QApplication, which picks its platform plugin when constructed. A value
    // already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DeviceContext& d = devCtx();
    d.devClass = 1;
    std::string fill = "00", title, pdf, block, page;
    // Options are read in pairs, so a lone last word is not looked at.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string o = argv[i];
        const char* v = argv[i + 1];
        if (o == "--size") d.devSize = static_cast<uint32_t>(std::strtoul(v, nullptr, 0));
        else if (o == "--fill") fill = v;
        else if (o == "--title") title = v;
        else if (o == "--block") block = v;
        else if (o == "--page-mm") page = v;
        else if (o == "--pdf") pdf = v;
        else {
            std::fprintf(stderr, "unknown option %s\n", o.c_str());
            return 2;
        }
    }
    // Allocated after parsing, once devSize is known. The ramp repeats every 256 bytes: address
    // 0x1FF holds FF, 0x200 holds 00.
    d.reallocMainBuf();
    for (uint32_t i = 0; i < d.devSize; ++i)
        d.mainBuf[i] = fill == "ramp" ? static_cast<uint8_t>(i) : fill == "ff" ? 0xFF : 0;
    editorHost().documentPath = [title] { return title; };
    editorHost().documentTitle = [title] { return title; };

    CHexWnd w(getExch(0), &getMainStyles());
    bool selection = false;
    // "0x10:0x1F" sets blockStart to 16 and blockEnd to 31, as base 0 accepts hex and decimal.
    // Without a colon there is no selection.
    if (auto colon = block.find(':'); colon != std::string::npos) {
        w.core().blockStart = static_cast<int64_t>(std::strtoul(block.substr(0, colon).c_str(), nullptr, 0));
        w.core().blockEnd = static_cast<int64_t>(std::strtoul(block.substr(colon + 1).c_str(), nullptr, 0));
        selection = true;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    // "210x297" gives a page of 210 by 297 mm with zero margins. Otherwise the printer's default
    // page and margins stay, and the lines per page follow from those.
    if (auto x = page.find('x'); x != std::string::npos) {
        QSizeF mm(std::strtod(page.substr(0, x).c_str(), nullptr), std::strtod(page.substr(x + 1).c_str(), nullptr));
        printer.setPageSize(QPageSize(mm, QPageSize::Millimeter));
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    }
    PrintLayout l = w.printDocument(printer, selection);
    // The casts make the arguments fit %lld whatever integer types the plan uses.
    std::printf("lines=%lld linesPerPage=%lld pages=%lld\n", static_cast<long long>(l.plan.printLines),
                static_cast<long long>(l.plan.linesPerPage), static_cast<long long>(l.plan.pages));
    return 0;
}
