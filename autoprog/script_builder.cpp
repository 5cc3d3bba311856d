/*
 * Turns the chosen programming actions into script text and hands it to the caller or saves it to
 * a file. Control enters at buildScript, which checks the chip, takes the advanced list or fills
 * one from the ticked boxes, and passes it to scriptText. There the chip name, area flags and
 * config bytes come first, and the actions add their lines in list order. The box table ties
 * action ids to stored settings by pointer, so a changed setting counts from the next call.
 */
#include "autoprog/script_builder.h"

#include <cstdio>
#include <cstring>

#include "autoprog/autoprog_device.h"
#include "autoprog/prg_commands.h"
#include "common/atomic_file.h"
#include "common/hooks.h"
#include "common/settings_vars.h"
#include "common/trace_log.h"
#include "platform/codepage.h"

namespace {

const AutoprogBox kBoxes[] = {
    {0, 1053, &aprgErDev, "aprgErDev"},
    {1, 1052, &aprgBlankCheck, "aprgBlankCheck"},
    {2, 1058, &aprgReloadFile, "aprgReloadFile"},
    {3, 1054, &aprgDataFitCheck, "aprgDataFitCheck"},
    {4, 1055, &aprgProgram, "aprgProgram"},
    {6, 1056, &aprgCmp, "aprgCmp"},
    {7, 1060, &aprgCheckTest, "aprgCheckTest"},
    {8, 1061, &aprgProtection, "aprgProtection"},
    {9, 1062, &aprgEncrypt, "aprgEncrypt"},
    {10, 1063, &aprgSecret, "aprgSecret"},
};

// Equals the highest id in kBoxes. A box with a larger id would be left out by
// appendSimpleSelection until this is raised.
constexpr int kLastSimpleId = 10;

// fmt must take exactly one unsigned value, and results over 31 characters are cut. With "0x%02X",
// 10 gives 0x0A.
std::string format(const char* fmt, unsigned value)
{
    char text[32];
    std::snprintf(text, sizeof text, fmt, value);
    return text;
}

const char* boolText(bool on)
{
    return on ? "true" : "false";
}

std::string scriptText(const ptrlist<IPrgCommand>& actions, const MemAreas& areas, const std::string& chip)
{
    IAutoprogDevice& device = autoprogDevice();
    // The name becomes UTF-8 before it is escaped because scriptStringEscape looks for UTF-8
    // sequences. In code page 1251 the byte 0xE2 is an ordinary letter.
    std::string text = "with( tavik ) {\n    chip=\"" + scriptStringEscape(cp1251ToUtf8(chip)) + "\";\n";
    text += std::string("    isConfig=") + boolText(areas.isConfig) + ";\n";
    text += std::string("    isMain=") + boolText(areas.isMain) + ";\n";
    text += std::string("    isEeprom=") + boolText(areas.isEeprom) + ";\n";
    if (device.hasConfig()) {
        const std::vector<uint8_t> config = device.configBytes();
        text += "    var confArr=new Array(" + std::to_string(config.size()) + ");\n";
        for (std::size_t i = 0; i < config.size(); ++i)
            text += "    confArr[" + std::to_string(i) + "]=" + format("0x%02X", config[i]) + ";\n";
        text += "    configData(confArr);\n";
    }
    // All actions get beginScript before the first toScript, so merging the two loops would change
    // the order of calls the actions see.
    for (IPrgCommand* action : actions)
        action->beginScript();
    for (IPrgCommand* action : actions) {
        text += action->toScript();
        // The call follows the action's own text. A null descriptor, or a null or empty
        // scriptName, adds no call.
        const PrgCommandDescr* row = action->descriptor();
        if (row && row->scriptName && *row->scriptName)
            text += std::string("    ") + row->scriptName + "();\n";
    }
    text += "}";
    return text;
}

bool writeScriptFile(const std::string& path, const std::string& text)
{
    AtomicFileWriter writer;
    std::FILE* stream = writer.open(path);
    if (!stream)
        return false;
    // Returning before commit keeps a partly written text from replacing the old file.
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size())
        return false;
    return writer.commit();
}

}  // namespace

std::string scriptStringEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Plain char may be signed. Bytes from 0x80 up would then be negative, pass the test for <
        // 0x20 and be escaped as control characters.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += format("\\x%02X", c);
            } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                       (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                        static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
                // U+2028 and U+2029 end a line in script text too.
                out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                // Skips two of the three bytes; the loop's own step passes the third.
                i += 2;
            } else {
                out += char(c);
            }
        }
    }
    return out;
}

const AutoprogBox* autoprogBoxes()
{
    return kBoxes;
}

std::size_t autoprogBoxCount()
{
    return sizeof kBoxes / sizeof kBoxes[0];
}

bool isAutoprogActionOn(int id)
{
    // Tested before optAutoprogAdv, so id 5 stays off in advanced mode too.
    if (id == 5)
        return false;
    if (optAutoprogAdv)
        return true;
    for (const AutoprogBox& box : kBoxes)
        if (box.id == id)
            return *box.setting != 0;
    return false;
}

void appendSimpleSelection(ptrlist<IPrgCommand>& list)
{
    IAutoprogDevice& device = autoprogDevice();
    for (int id = 0; id <= kLastSimpleId; ++id)
        if (isAutoprogActionOn(id) && device.isActionAvailable(id))
            list.push_back(createPrgCommand(id));
}

int buildScript(std::string* out, const MemAreas& areas, const std::string& chip)
{
    if (!autoprogDevice().deviceKnown(chip)) {
        hooks().showBox("Unknown chip name", MB_ICONWARNING);
        return -1;
    }
    ptrlist<IPrgCommand> simple;
    // Starts at the empty local list. If advancedList gives null in advanced mode, the script has
    // no action lines, yet it is still delivered with result 0.
    const ptrlist<IPrgCommand>* actions = &simple;
    if (optAutoprogAdv) {
        if (ptrlist<IPrgCommand>* advanced = autoprogHooks().advancedList())
            actions = advanced;
    } else {
        appendSimpleSelection(simple);
    }

    std::string path;
    // Asked before any text is built. Cancelling returns 0, the same as success, so the result
    // alone does not tell them apart.
    if (!out && !autoprogHooks().chooseSaveFile(kScriptFileFilter, kScriptSaveTitle, kScriptSuffix, path))
        return 0;

    const std::string text = scriptText(*actions, areas, chip);
    if (out) {
        *out = text;
        return 0;
    }
    if (!writeScriptFile(path, text)) {
        g_traceLog.printf("buildScript: cannot write %s\n", path.c_str());
        return -1;
    }
    return 0;
}

void installAutoprogHooks()
{
    hooks().createPrgCommand = [](int id) { return createPrgCommand(id); };
}
