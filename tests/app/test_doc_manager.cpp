// The document manager: path preparation, the template's strings, the Save
// As proposal and a failed save through the dialog.
#include <gtest/gtest.h>

#include <QDir>

#include "app/zel_doc.h"
#include "buffers/device_context.h"
#include "buffers/file_layer.h"
#include "common/atomic_file.h"
#include "common/hooks.h"
#include "common/settings_vars.h"
#include "tests/app/app_fixture.h"

namespace {

class DocManager : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        optSound = 0;
        installBuffersLayer();
        installDeviceHooks();
        selectFakeDevice({1, 0, 0, 0, false, 0x100});
        manager.options().format = FMT_BINARY;
        manager.options().to = 0xFF;
        manager.setAvailable(true);
        setDocManager(&manager);
        hooks().showBox = [this](const std::string& text, unsigned) { boxes.push_back(text); };
    }
    void TearDown() override
    {
        AtomicFileWriter::failStep(AtomicFileWriter::Step::None);
        setDocManager(nullptr);
        AppTest::TearDown();
    }
    // Answers the manager's dialog with path and records what it proposed.
    void answer(const std::string& path, bool ok = true)
    {
        setDocFileDialog([this, path, ok](const DocFileRequest& request, std::string& name, FileRange&) {
            proposed.push_back(name);
            EXPECT_FALSE(request.open);
            name = path;
            return ok;
        });
    }

    CZelDocManager manager;
    TempDir dir;
    std::vector<std::string> boxes;
    std::vector<std::string> proposed;
};

TEST_F(DocManager, PathsAreUnquotedMadeAbsoluteAndCleaned)
{
    const std::string cwd = QDir::currentPath().toStdString();
    const std::string longName(400, 'n');
    const std::pair<std::string, std::string> rows[] = {
        {"\"/tmp/a b.hex\"", "/tmp/a b.hex"},
        {"\"/tmp/a b.hex\" /p COM7", "/tmp/a b.hex"},
        {"\"/tmp/x\"y.hex\"", "/tmp/x\"y.hex"},
        {"/tmp/q\"uote.hex", "/tmp/q\"uote.hex"},
        {"/tmp/../tmp/./c.hex", "/tmp/c.hex"},
        {"rel.hex", cwd + "/rel.hex"},
        {"/tmp/" + longName, "/tmp/" + longName},
        {"", ""},
    };
    for (const auto& [in, out] : rows)
        EXPECT_EQ(prepareDocumentPath(in), out) << in;
}

TEST_F(DocManager, DocStrings)
{
    EXPECT_EQ(docString(4), ".hex");
    EXPECT_EQ(docString(0), "hex");
    EXPECT_EQ(docString(1), "");
    EXPECT_EQ(docString(3), "Hex Files (*.hex)");
    EXPECT_EQ(docString(6), "Hex File");
}

TEST_F(DocManager, SaveAsProposesThePathOrTheTitleWithTheExtension)
{
    CZelDoc doc;
    doc.SetTitle("Untitled");
    const std::string first = dir.file("first.bin");
    answer(first);
    ASSERT_TRUE(doc.DoSave(true));
    EXPECT_EQ(doc.GetPathName(), first);
    answer(dir.file("second.bin"));
    ASSERT_TRUE(doc.DoSave(true));
    EXPECT_EQ(proposed, (std::vector<std::string>{"Untitled.hex", first}));
}

TEST_F(DocManager, FailedSaveAsChangesNothing)
{
    CZelDoc doc;
    const std::string old = dir.write("old.bin", "old path");
    doc.SetPathName(old, false);
    doc.SetModifiedFlag(true);
    const std::string title = doc.GetTitle();
    const std::string target = dir.write("target.bin", "former bytes");
    answer(target);
    AtomicFileWriter::failStep(AtomicFileWriter::Step::Rename);
    EXPECT_FALSE(doc.DoSave(true));
    EXPECT_EQ(readFileBytes(target), "former bytes");
    EXPECT_EQ(doc.GetPathName(), old);
    EXPECT_EQ(doc.GetTitle(), title);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(boxes.size(), 1u);  // reported once
}

TEST_F(DocManager, CancelledSaveTouchesNeitherTheFileNorTheRecord)
{
    CZelDoc doc;
    const std::string target = dir.write("t.bin", "former bytes");
    const FileRange before = manager.options();
    answer(target, false);
    EXPECT_FALSE(doc.DoSave(true));
    EXPECT_EQ(readFileBytes(target), "former bytes");
    EXPECT_EQ(manager.options().to, before.to);
    EXPECT_TRUE(doc.GetPathName().empty());
}

} // namespace
