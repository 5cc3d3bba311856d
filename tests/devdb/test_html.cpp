// The HTML device list: template rules, the page and its failures.
#include <sys/stat.h>

#include <cstdio>

#include "devdb/html_list.h"
#include "tests/devdb/devdb_fixture.h"

namespace {

using Sections = std::map<std::string, std::string>;

// Runs the parser on a temporary stream and returns its sections. The parser leaves the stream
// open, so it is closed here.
Sections parse(const std::string& text)
{
    FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    // A stream must be repositioned between writing and reading, and the parser has to start at
    // the first byte.
    std::rewind(f);
    Sections out;
    parseHtmlTemplate(f, out);
    std::fclose(f);
    return out;
}

TEST(HtmlTemplate, Rules)
{
    // 9999 characters make up one piece of a long line. The "[b]" behind them on the same line
    // therefore begins the next piece and is taken as a section head.
    const std::string longLine(9999, 'x');
    const struct {
        const char* what;
        std::string text;
        Sections expected;
    } cases[] = {
        {"a section", "[a]\nx\n", {{"a", "x\n"}}},
        {"lines before the first section", "x\n[a]\ny\n", {{"a", "y\n"}}},
        {"words after the name", "[h10] extra words\nx\n", {{"h10", "x\n"}}},
        {"comments", "[a]\n;c\n   ; c\nx ;kept\n", {{"a", "x ;kept\n"}}},
        {"blank lines", "[a]\n\n \t\nx\n", {{"a", "x\n"}}},
        {"the later section wins", "[a]\nx\n[b]\ny\n[a]\nz\n", {{"a", "z\n"}, {"b", "y\n"}}},
        {"first ']' not last", "[a]b]\nx\n", {}},
        {"indented section", "  [a]\nx\n", {{"a", "x\n"}}},
        {"line ends as read", "[a]\r\nx\r\n", {{"a", "x\r\n"}}},
        {"empty name", "[]\nx\n", {{"", "x\n"}}},
        {"long lines arrive in pieces", "[a]\n" + longLine + "[b]\ny\n", {{"a", longLine}, {"b", "y\n"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.text), c.expected) << c.what;
}

// Makes a fresh copy of the fixture the current directory, because the list writer uses the
// relative paths html/html.ini and html/ardolist401.htm. A derived class picks other fixture files
// through variant(); SetUp runs after construction, so the override is the one called.
class HtmlTest : public DevdbTest {
protected:
    void SetUp() override
    {
        DevdbTest::SetUp();
        copyFixture(dir.path(), variant());
        loadLibrary(dir.path());
        cwd = std::make_unique<ScopedChdir>(dir.path());
    }
    void TearDown() override
    {
        // The directory is left before the base teardown and before dir is destroyed.
        cwd.reset();
        DevdbTest::TearDown();
    }
    virtual const char* variant() const { return "plain"; }
    std::string out() const { return readFileBytes(dir.file("html/ardolist401.htm")); }

    TempDir dir;
    std::unique_ptr<ScopedChdir> cwd;
};

TEST_F(HtmlTest, GoldenPage)
{
    // The result is the number of devices listed, the same 14 that the device index gives for the
    // HTML flags 3.
    EXPECT_EQ(writeHtmlList("401"), 14);
    EXPECT_EQ(out(), readFileBytes(goldenFile("ardolist401.htm")));
    EXPECT_TRUE(messages.empty());
}

TEST_F(HtmlTest, PlaceholdersAreReplacedInNumberOrder)
{
    // Replacing [%p0] first yields a new [%p1], which the pass for parameter 1 then turns into b,
    // so the first three places all end as b. [%p10] is not mistaken for [%p1] because the closing
    // bracket belongs to the placeholder, and [%p2] stays as it has no parameter.
    devdbCtx().htmlSections["s"] = "<[%p0]|[%p1]|[%p0]|[%p10]|[%p2]>\n";
    FILE* f = std::tmpfile();
    devdbCtx().htmlOut = f;
    strlist params;
    params.push_back("[%p1]");
    params.push_back("b");
    writeHtmlSection("s", params);
    // htmlOut is shared state and must not keep pointing to the stream closed below.
    devdbCtx().htmlOut = nullptr;
    std::rewind(f);
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    std::fclose(f);
    EXPECT_STREQ(line, "<b|b|b|[%p10]|[%p2]>\n");
    EXPECT_THROW(writeHtmlSection("missing"), std::runtime_error);
}

TEST_F(HtmlTest, MissingSectionKeepsThePartialOutput)
{
    std::string ini = readFileBytes(dir.file("html/html.ini"));
    const std::size_t at = ini.find("[h05]");
    // Cuts from the head of h05 up to the head of h06, so only this one section is lacking.
    ini.erase(at, ini.find("[h06]") - at);
    dir.write("html/html.ini", ini);
    EXPECT_EQ(writeHtmlList("401"), -1);
    EXPECT_EQ(messages, std::vector<std::string>{"Section \"h05\" not found in html/html.ini"});
    const std::string page = out();
    // The last 12 characters are the two six-character lines written before h05 was needed. The
    // failure neither removes nor completes the page.
    EXPECT_EQ(page.substr(page.size() - 12), "<h11>\n<h04>\n") << page;
}

TEST_F(HtmlTest, ModelMustBe401Or505)
{
    // The model becomes part of the output file name, so only the exact strings 401 and 505 pass.
    // A trailing space or a path around 401 is refused without a message and before a file is
    // created.
    for (const char* model : {"401/../../x", "", "40", "401 ", "../401"})
        EXPECT_EQ(writeHtmlList(model), -1) << model;
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("html/ardolist401.htm"))));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(writeHtmlList("505"), 14);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(dir.file("html/ardolist505.htm"))));
}

TEST_F(HtmlTest, MissingTemplateLeavesTheOldList)
{
    dir.write("html/ardolist401.htm", "old list");
    std::remove(dir.file("html/html.ini").c_str());
    EXPECT_EQ(writeHtmlList("401"), -1);
    EXPECT_EQ(messages, std::vector<std::string>{"File html/html.ini not found"});
    // The template is read before the output is opened, otherwise the old list would already be
    // cut to nothing.
    EXPECT_EQ(out(), "old list");
}

TEST_F(HtmlTest, OutputThatCannotBeCreated)
{
    // A directory under the output's name makes creating the file fail whatever rights the user
    // has.
    ASSERT_EQ(mkdir(dir.file("html/ardolist401.htm").c_str(), 0700), 0);
    EXPECT_EQ(writeHtmlList("401"), -1);
    EXPECT_EQ(messages, std::vector<std::string>{"Please create dir html and place html/html.ini file"});
}

// Runs the same setup with the padded fixture, where one manufacturer has more devices than fit in
// a row.
class HtmlPaddedTest : public HtmlTest {
    const char* variant() const override { return "padded"; }
};

// Tokens "<hNN" of the block of one type and manufacturer.
std::vector<std::string> blockTokens(const std::string& page, const std::string& head)
{
    std::vector<std::string> out;
    std::size_t at = page.find(head);
    if (at == std::string::npos)
        return out;
    // The search starts at head itself, so its own tag is the first token, and it ends with h12,
    // which closes the block. For "<h08 t=..." the three characters after the bracket give h08. A
    // missing head returns an empty list.
    for (std::size_t p = page.find("<h", at); p != std::string::npos; p = page.find("<h", p + 1)) {
        out.push_back(page.substr(p + 1, 3));
        if (out.back() == "h12")
            break;
    }
    return out;
}

TEST_F(HtmlPaddedTest, SevenDevicesOfOneManufacturer)
{
    ASSERT_EQ(writeHtmlList("401"), 18);
    // A row runs from h09 to h11 and holds up to five devices, each an h10, with h15 between
    // neighbours. Seven devices make one row of five and one of two.
    const std::vector<std::string> expected = {"h08", "h09", "h10", "h15", "h10", "h15", "h10", "h15", "h10", "h15",
                                               "h10", "h11", "h09", "h10", "h15", "h10", "h11", "h12"};
    EXPECT_EQ(blockTokens(out(), "<h08 t=EPROM m=Atmel>"), expected);
}

} // namespace
