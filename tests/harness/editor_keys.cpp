// A real editor over a device state set up from the command line: keys
// typed into it, then its bytes, a printed line or a shot.
//   editor_keys [--class N] --size N [--boot A] [--fill ramp|00|ff]
//               [--width byte|short|long] [--radix hex|dec|oct]
//               [--keys SEQ] [--save-bin F] [--print-line N] [--shot F]
// Class 8 is a PLM (its table initialised), class 9 and above a PLD of
// --fuses N clear fuses with --fuse-row R; both get the real fuse view with
// its header, and keys go to the focused widget:
//               [--use-jedec] [--plm-line N] [--polarity] [--geometry]
//               [--save-jed F]
#include <QApplication>
#include <QKeySequence>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "buffers/data_exch.h"
#include "buffers/device_context.h"
#include "buffers/jedec.h"
#include "buffers/plm_table.h"
#include "common/settings_vars.h"
#include "common/styles.h"
#include "editors/gui/header_wnd.h"
#include "editors/gui/hex_view.h"
#include "editors/gui/hex_wnd.h"
#include "editors/gui/plm_wnd.h"
#include "editors/hex_commands.h"

namespace {
uint32_t number(const char* text) { return static_cast<uint32_t>(std::strtoul(text, nullptr, 0)); }

// "{Name}" and "{Ctrl+A}" as key sequences, other characters as typed;
// each goes to the widget that has the focus at that moment.
void typeKeys(QWidget& fallback, const std::string& seq)
{
    auto target = [&]() -> QWidget* {
        QWidget* f = QApplication::focusWidget();
        return f ? f : &fallback;
    };
    for (size_t i = 0; i < seq.size(); ++i) {
        if (seq[i] == '{') {
            size_t end = seq.find('}', i);
            if (end == std::string::npos)
                break;
            QKeySequence ks(QString::fromStdString(seq.substr(i + 1, end - i - 1)));
            if (!ks.isEmpty())
                QTest::keyClick(target(), ks[0].key(), ks[0].keyboardModifiers());
            i = end;
            continue;
        }
        QTest::keyClick(target(), seq[i]);
        QApplication::processEvents();
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setCursorFlashTime(0);
    DeviceContext& d = devCtx();
    d.devClass = 1;
    std::string fill = "00", width = "byte", radix, keys, saveBin, saveJed, shot;
    long printLine = -1, plmLine = -1;
    uint32_t fuses = 0, fuseRow = d.fuseRow;
    bool polarity = false, geometry = false;
    for (int i = 1; i < argc; ++i) {
        std::string o = argv[i];
        if (o == "--use-jedec") { UseJedecEditor = 1; continue; }
        if (o == "--polarity") { polarity = true; continue; }
        if (o == "--geometry") { geometry = true; continue; }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "option %s needs a value\n", o.c_str());
            return 2;
        }
        const char* v = argv[++i];
        if (o == "--class") d.devClass = number(v);
        else if (o == "--fuses") fuses = number(v);
        else if (o == "--fuse-row") fuseRow = number(v);
        else if (o == "--plm-line") plmLine = std::strtol(v, nullptr, 0);
        else if (o == "--save-jed") saveJed = v;
        else if (o == "--size") d.devSize = number(v);
        else if (o == "--boot") d.bootAddr = number(v);
        else if (o == "--fill") fill = v;
        else if (o == "--width") width = v;
        else if (o == "--radix") radix = v;
        else if (o == "--keys") keys = v;
        else if (o == "--save-bin") saveBin = v;
        else if (o == "--print-line") printLine = std::strtol(v, nullptr, 0);
        else if (o == "--shot") shot = v;
        else {
            std::fprintf(stderr, "unknown option %s\n", o.c_str());
            return 2;
        }
    }
    const bool fuseDevice = d.devClass >= 8;
    if (fuseDevice) {
        installPlmHooks();
        d.fuseRow = fuseRow;
        if (d.devClass == 8) {
            d.ensurePlmTable();
            plmInit();
        } else {
            d.fuseCount = static_cast<uint16_t>(fuses);
            d.fuseMap.assign(fuses / 8 + 1, 0);
        }
    } else {
        d.reallocMainBuf();
        for (uint32_t i = 0; i < d.devSize; ++i)
            d.mainBuf[i] = fill == "ramp" ? static_cast<uint8_t>(i) : fill == "ff" ? 0xFF : 0;
    }

    std::unique_ptr<QWidget> top;
    CHexWnd* ed = nullptr;
    if (fuseDevice) {
        CHexView* view = createHexView(HexViewKind::Jedec);
        top.reset(view);
        ed = view->editor();
    } else {
        ed = new CHexWnd(getExch(0), &getMainStyles());
        top.reset(ed);
    }
    CHexWnd& w = *ed;
    top->resize(760, 400);
    top->show();
    QApplication::setActiveWindow(top.get());
    w.setFocus();
    if (!fuseDevice) {
        w.onCommand(width == "short" ? ID_SHORT : width == "long" ? ID_LONG : ID_BYTE);
        if (!radix.empty())  // the default formats until a radix is chosen
            w.onCommand(radix == "dec" ? ID_DEC : radix == "oct" ? ID_OCTAL : ID_HEX);
    }
    w.core().caretCell = 0;
    w.core().digitPos = 0;
    w.refresh(0);
    w.core().digitPos = 0;
    QApplication::processEvents();
    typeKeys(w, keys);
    QApplication::processEvents();

    auto* plm = qobject_cast<CPlmWnd*>(&w);
    if (plmLine >= 0) {
        if (!plm) {
            std::fprintf(stderr, "--plm-line needs the PLM editor\n");
            return 2;
        }
        std::printf("line %02ld: %s\n", plmLine, plm->plmCore().lineText(static_cast<int>(plmLine)).c_str());
    }
    if (polarity) {
        auto* view = qobject_cast<CHexView*>(top.get());
        auto* header = view ? qobject_cast<CPlmHeader*>(view->header()) : nullptr;
        if (!plm || !header) {
            std::fprintf(stderr, "--polarity needs the PLM editor\n");
            return 2;
        }
        std::printf("polarity: %s\n", header->polarity()->text().c_str());
    }
    if (geometry)
        std::printf("cells/line=%d\n", w.core().cellsPerLine);
    if (!saveJed.empty()) {
        FILE* out = std::fopen(saveJed.c_str(), "wb");
        if (!out)
            return 1;
        const int rc = writeJedec(out);
        if (std::fclose(out) != 0 || rc != 0)
            return 1;
    }
    if (!saveBin.empty()) {
        IDataExch* ex = w.core().dataExch();
        std::ofstream out(saveBin, std::ios::binary);
        for (uint32_t a = 0; a < ex->size(); ++a)
            out.put(static_cast<char>(ex->read(a) & 0xFF));
    }
    if (printLine >= 0) {
        w.core().planPrint(false, 1000, 10);
        std::printf("%s\n", w.core().formatPrintLine(printLine).c_str());
    }
    if (!shot.empty() && !top->grab().save(QString::fromStdString(shot)))
        return 1;
    return 0;
}
