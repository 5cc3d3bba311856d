// A real CHexWnd over a device state set up from the command line: keys
// typed into it, then its bytes, a printed line or a shot.
//   editor_keys [--class N] --size N [--boot A] [--fill ramp|00|ff]
//               [--width byte|short|long] [--radix hex|dec|oct]
//               [--keys SEQ] [--save-bin F] [--print-line N] [--shot F]
#include <QApplication>
#include <QKeySequence>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "buffers/data_exch.h"
#include "buffers/device_context.h"
#include "common/styles.h"
#include "editors/gui/hex_wnd.h"
#include "editors/hex_commands.h"

namespace {
uint32_t number(const char* text) { return static_cast<uint32_t>(std::strtoul(text, nullptr, 0)); }

// "{Name}" and "{Ctrl+A}" as key sequences, other characters as typed.
void typeKeys(CHexWnd& w, const std::string& seq)
{
    for (size_t i = 0; i < seq.size(); ++i) {
        if (seq[i] == '{') {
            size_t end = seq.find('}', i);
            if (end == std::string::npos)
                break;
            QKeySequence ks(QString::fromStdString(seq.substr(i + 1, end - i - 1)));
            if (!ks.isEmpty())
                QTest::keyClick(&w, ks[0].key(), ks[0].keyboardModifiers());
            i = end;
            continue;
        }
        char c = seq[i];
        QTest::keyClick(&w, c);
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
    std::string fill = "00", width = "byte", radix, keys, saveBin, shot;
    long printLine = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string o = argv[i];
        const char* v = argv[i + 1];
        if (o == "--class") d.devClass = number(v);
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
    d.reallocMainBuf();
    for (uint32_t i = 0; i < d.devSize; ++i)
        d.mainBuf[i] = fill == "ramp" ? static_cast<uint8_t>(i) : fill == "ff" ? 0xFF : 0;

    CHexWnd w(getExch(0), &getMainStyles());
    w.resize(760, 400);
    w.show();
    QApplication::setActiveWindow(&w);
    w.setFocus();
    w.onCommand(width == "short" ? ID_SHORT : width == "long" ? ID_LONG : ID_BYTE);
    if (!radix.empty())  // the default formats until a radix is chosen
        w.onCommand(radix == "dec" ? ID_DEC : radix == "oct" ? ID_OCTAL : ID_HEX);
    w.core().caretCell = 0;
    w.core().digitPos = 0;
    w.refresh(0);
    w.core().digitPos = 0;
    QApplication::processEvents();
    typeKeys(w, keys);
    QApplication::processEvents();

    if (!saveBin.empty()) {
        IDataExch* ex = getExch(0);
        std::ofstream out(saveBin, std::ios::binary);
        for (uint32_t a = 0; a < ex->size(); ++a)
            out.put(static_cast<char>(ex->read(a) & 0xFF));
    }
    if (printLine >= 0) {
        w.core().planPrint(false, 1000, 10);
        std::printf("%s\n", w.core().formatPrintLine(printLine).c_str());
    }
    if (!shot.empty() && !w.grab().save(QString::fromStdString(shot)))
        return 1;
    return 0;
}
