/*
 * Drives the link label with made-up enter, leave and click events and watches its colours and the
 * URLs it opens. A recorder object is registered as the desktop's URL handler, so a click ends in
 * a list instead of starting a browser. The handlers apply to the whole process, and the fixture
 * therefore registers and removes them around each test.
 */
#include <QDesktopServices>
#include <QEnterEvent>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include "tests/support/trace_capture.h"
#include "tests/ui/ui_test_util.h"
#include "ui/hyper_link.h"

namespace {

// The handler is called by slot name through Qt's meta-object system, which is why the class needs
// Q_OBJECT and the source ends by including its own moc output.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

class HyperLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* scheme : {"https", "mailto", "http", "file"})
            QDesktopServices::setUrlHandler(scheme, &recorder, "open");
        // A fixed font and pixel size keep the pixel counts independent of the desktop's default
        // font. The resize comes last because the size hint depends on both font and text.
        QFont font("DejaVu Sans");
        font.setPixelSize(14);
        link.setFont(font);
        link.setText("Visit the maker");
        link.resize(link.sizeHint());
    }
    void TearDown() override
    {
        for (const char* scheme : {"https", "mailto", "http", "file"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    // Sends the event straight to the link, so it is handled before this returns and no real mouse
    // pointer is involved.
    void enter()
    {
        QEnterEvent e(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(&link, &e);
    }
    void leave()
    {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(&link, &e);
    }
    UrlRecorder recorder;
    CMyHyperLink link;
};

TEST_F(HyperLink, HoverColours)
{
    EXPECT_TRUE(link.font().underline());
    EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(link.palette().color(QPalette::WindowText), QColor(0, 0, 255));
    enter();
    EXPECT_TRUE(link.isHovering());
    EXPECT_EQ(link.palette().color(QPalette::WindowText), QColor(255, 255, 255));
    // The text is drawn in the hover colour.
    link.setAutoFillBackground(true);
    // A black background is set while the link is hovered, so that white pixels can only come from
    // the text. Changing the palette here must not stop leave() from bringing back the blue.
    QPalette p = link.palette();
    p.setColor(QPalette::Window, QColor(0, 0, 0));
    link.setPalette(p);
    // A tolerance of 0 counts only pure white, not the blended pixels at the edges of the letters.
    int white = countColour(link.grab().toImage(), link.rect(), QColor(255, 255, 255), 0);
    EXPECT_GT(white, 10);
    leave();
    EXPECT_FALSE(link.isHovering());
    EXPECT_EQ(link.palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_GT(countColour(link.grab().toImage(), link.rect(), QColor(0, 0, 255), 0), 10);
}

TEST_F(HyperLink, ClickOpensAValidTargetOnce)
{
    for (const char* target : {"https://example.com/zel", "mailto:support@example.com"}) {
        recorder.urls.clear();
        link.setUrl(target);
        // The link is hovered before the click, so the last check shows that opening the target
        // also ends the hover state.
        enter();
        QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(3, 3));
        ASSERT_EQ(recorder.urls.size(), 1) << target;
        EXPECT_EQ(recorder.urls[0], QUrl(target));
        EXPECT_FALSE(link.isHovering());
    }
}

TEST_F(HyperLink, NotAUrlOpensNothing)
{
    link.setUrl("not a url");
    enter();
    // The capture has to exist before the click to catch the message. A bad target is reported
    // there, and the hover state ends just as after a good one.
    TraceCapture trace;
    QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(recorder.urls.isEmpty());
    EXPECT_FALSE(link.isHovering());
    EXPECT_NE(trace.text().find("not a URL: not a url"), std::string::npos);
    link.setUrl("");
    EXPECT_FALSE(link.openTarget());
    EXPECT_TRUE(recorder.urls.isEmpty());
}

TEST_F(HyperLink, ToolTipOnlyWhenEnabled)
{
    // Text given while tool tips are off is dropped, not stored for later, so it has to be set
    // again after enabling.
    link.setToolTipText("no");
    EXPECT_EQ(link.toolTip(), "");
    link.enableToolTip(true);
    link.setToolTipText("Open the web page");
    EXPECT_EQ(link.toolTip(), "Open the web page");
}

TEST_F(HyperLink, Shot)
{
    QWidget panel;
    panel.setAutoFillBackground(true);
    QPalette p = panel.palette();
    p.setColor(QPalette::Window, QColor(90, 90, 110));
    panel.setPalette(p);
    panel.resize(260, 60);
    auto* normal = new CMyHyperLink("https://example.com", &panel);
    auto* hovered = new CMyHyperLink("support@example.com", &panel);
    // The fonts are set before the size hints are taken, otherwise the labels would be sized for
    // another font.
    for (CMyHyperLink* l : {normal, hovered})
        l->setFont(link.font());
    normal->move(10, 8);
    hovered->move(10, 32);
    normal->resize(normal->sizeHint());
    hovered->resize(hovered->sizeHint());
    QEnterEvent e(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    // Only the second link gets the event, so one picture shows both colours. Each link's geometry
    // is in panel coordinates and so marks its area in the shot.
    QCoreApplication::sendEvent(hovered, &e);
    const QImage shot = writeShot(panel, "hyperlink.png");
    EXPECT_GT(countColour(shot, normal->geometry(), QColor(0, 0, 255), 0), 10);
    EXPECT_GT(countColour(shot, hovered->geometry(), QColor(255, 255, 255), 0), 10);
}

}  // namespace

#include "test_hyper_link.moc"
