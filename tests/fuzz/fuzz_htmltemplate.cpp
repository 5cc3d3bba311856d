// Arbitrary bytes as the HTML template, then the whole page of the generated
// library written through its sections.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "common/hooks.h"
#include "common/settings_vars.h"
#include "devdb/dev_library.h"
#include "devdb/devdb_context.h"
#include "devdb/device_list.h"
#include "devdb/html_list.h"

namespace {

bool g_loaded = false;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    hooks().showBox = [](const std::string&, unsigned) {};
    optSound = 0;  // error messages beep for 300 ms
    // The && keeps loadDevBase() from running when the library did not open. The result outlives
    // this call, so the library is loaded once and serves the inputs that follow.
    g_loaded = openDevLibrary(ZEL_FUZZ_LIBRARY) && loadDevBase() == 0;
    if (g_loaded) {
        buildNameTables();
        for (int i = 0; i < devCount(); ++i)
            setModuleMark(i, true);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FILE* f = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    if (!f)
        return 0;
    DevdbContext& c = devdbCtx();
    c.htmlSections.clear();
    parseHtmlTemplate(f, c.htmlSections);
    std::fclose(f);
    // Without a library the template parser has still been exercised; the page writer is skipped.
    if (!g_loaded)
        return 0;
    c.htmlIndex.clear();
    buildDeviceListIndex(c.htmlIndex, 3);
    c.htmlOut = std::fopen("/dev/null", "w");
    // A std::runtime_error counts as a normal end for a bad template; an exception of another type
    // escapes and stops the run.
    try {
        writeHtmlSection("h01");
        writeHtmlBody();
    } catch (const std::runtime_error&) {
    }
    if (c.htmlOut)
        std::fclose(c.htmlOut);
    // Cleared so that the next input cannot meet a closed stream.
    c.htmlOut = nullptr;
    return 0;
}
