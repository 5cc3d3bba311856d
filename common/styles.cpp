/*
 * Converts the editors' display styles between TextStyle records and one settings text, and owns
 * the two style sets. Reading splits the text at ";" into styles and each style at ":" into
 * fields, which applyFields stores by position. Construction and reset both go through fromString
 * with the default text.
 */
#include "common/styles.h"

#include <cstdio>

#include "common/strings.h"

// All numbers are hex, the size too: "12" reaches setSize as 18. The pointer is
// constant-initialised, so style sets built during static initialisation can already read it.
const char* const kDefaultStylesText =
    "800000:ffff:0:0:12:Terminal;800000:ffff00:0:0:12:Terminal;808000:808080:0:0:12:Terminal;"
    "800000:c0c0c0:0:0:12:Terminal;c0c0c0:0:0:0:12:Terminal;ff00:0:0:0:12:Terminal;";

namespace {

// Hex digits up to the first other character, low 32 bits kept; leading
// blanks are skipped.  Anything else reads as 0.
uint32_t parseHexField(const std::string& field)
{
    std::size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || field[i] == '\t'))
        ++i;
    uint32_t value = 0;
    for (; i < field.size(); ++i) {
        char c = field[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            break;
        // Older digits are shifted out at the top: "123456789" gives 0x23456789.
        value = (value << 4) | digit;
    }
    return value;
}

// Position alone decides the meaning. The split drops empty fields, so "0::1" has two fields and
// its 1 becomes the text colour.
void applyFields(TextStyle& style, const strlist& fields)
{
    std::size_t count = fields.size();
    if (count > 0) style.bkColor = parseHexField(fields[0]);
    if (count > 1) style.textColor = parseHexField(fields[1]);
    if (count > 2) style.font.setBold(parseHexField(fields[2]) != 0);
    if (count > 3) style.font.setItalic(parseHexField(fields[3]) != 0);
    if (count > 4) style.font.setSize(parseHexField(fields[4]));
    if (count > 5) style.font.setFace(fields[5]);
}

} // namespace

CStyles::CStyles(const std::string& valueName) : name(valueName)
{
    fromString(kDefaultStylesText);
}

void CStyles::fromString(const std::string& value)
{
    strlist pieces(value, ";", true);
    for (std::size_t i = 0; i < pieces.size() && i < STYLE_COUNT; ++i)
        applyFields(styles[i], strlist(pieces[i], ":", true));
}

const std::string& CStyles::toString()
{
    text.clear();
    for (const TextStyle& s : styles) {
        char numbers[64];
        // Three numbers of up to eight digits, two flags and five colons take at most 31
        // characters, well within the buffer.
        std::snprintf(numbers, sizeof numbers, "%x:%x:%x:%x:%x:", static_cast<unsigned>(s.bkColor),
                      static_cast<unsigned>(s.textColor), s.font.isBold() ? 1u : 0u,
                      s.font.isItalic() ? 1u : 0u, static_cast<unsigned>(s.font.getSize()));
        text += numbers;
        if (const char* face = s.font.getFace())
            text += face;
        text += ';';
    }
    return text;
}

namespace {

// Never destroyed: editors may still hold their fonts while the process ends.
CStyles& makeStyles(const char* valueName)
{
    return *new CStyles(valueName);
}

} // namespace

CStyles& getMainStyles()
{
    static CStyles& styles = makeStyles("mainStyles");
    return styles;
}

CStyles& getAddStyles()
{
    static CStyles& styles = makeStyles("addStyles");
    return styles;
}

// Both sets exist from static initialisation on.
namespace {
// The comma expression runs both getters for their side effect and then yields true.
[[maybe_unused]] const bool g_stylesMade = (getMainStyles(), getAddStyles(), true);
}

// fromString changes only what its text gives; this is a full reset because the default text holds
// six styles with all six fields.
void resetStyles(CStyles& styles)
{
    styles.fromString(kDefaultStylesText);
}

void resetAllStyles()
{
    resetStyles(getMainStyles());
    resetStyles(getAddStyles());
}
