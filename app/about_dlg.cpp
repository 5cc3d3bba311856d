/*
 * Builds the dialog in two steps. The constructor lays out the icon, an empty information label,
 * the empty links and the OK button, and only stores the two strings it is given. onInitDialog
 * later writes those strings into the widgets, cutting the link string into fields with
 * splitAboutLinks, so until it has run the labels are blank.
 */
#include "app/about_dlg.h"

#include <QBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>

#include "app/tool_bar24.h"
#include "ui/help.h"
#include "ui/hyper_link.h"

// Cuts at each ';' and fills nine fields in order, three to a link. "a;b;c;d" gives the first link
// a, b, c and the second only the text d; text after a ninth ';' is dropped.
std::array<AboutLink, 3> splitAboutLinks(const std::string& links)
{
    std::array<std::string, 9> fields;
    size_t start = 0;
    for (std::string& field : fields) {
        // A start equal to size() is still valid for substr and gives the empty field after a
        // final ';'. Only size() + 1, set once no ';' is left, ends the loop.
        if (start > links.size())
            break;
        const size_t end = links.find(';', start);
        field = links.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? links.size() + 1 : end + 1;
    }
    std::array<AboutLink, 3> out;
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = {fields[3 * i], fields[3 * i + 1], fields[3 * i + 2]};
    return out;
}

CAboutDlg::CAboutDlg(const std::string& text, const std::string& links, QWidget* parent)
    : CLngEdgeDlg(100, parent), m_text(text), m_linkList(links)
{
    setWindowTitle("About Tavik Quillon");

    auto* icon = new QLabel;
    icon->setProperty("ctrlId", -1);
    icon->setPixmap(maskedPixmap(QImage(":/bitmaps/icon"), qRgb(255, 0, 255)));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    m_info = new QLabel;
    m_info->setProperty("ctrlId", 1003);
    QFont font("Ms sans serif");
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(21);
    m_info->setFont(font);
    // Without this QLabel would guess the format and could read markup characters in the text as
    // rich text.
    m_info->setTextFormat(Qt::PlainText);

    auto* texts = new QVBoxLayout;
    texts->addWidget(m_info);
    for (size_t i = 0; i < m_links.size(); ++i) {
        m_links[i] = new CMyHyperLink;
        m_links[i]->setProperty("ctrlId", 1082 + static_cast<int>(i));
        texts->addWidget(m_links[i]);
    }
    texts->addStretch(1);

    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addSpacing(10);
    row->addLayout(texts, 1);
    contentLayout()->addLayout(row);

    auto* ok = new QPushButton("OK");
    ok->setProperty("ctrlId", 1);
    ok->setDefault(true);
    buttonLayout()->addWidget(ok);
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });

    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [] { ui::showHelpTopic(kHelpTopic); });
}

void CAboutDlg::onInitDialog()
{
    CLngEdgeDlg::onInitDialog();
    // The texts come translated from the engine; set after the translation.
    m_info->setText(QString::fromStdString(m_text));
    const std::array<AboutLink, 3> links = splitAboutLinks(m_linkList);
    for (size_t i = 0; i < links.size(); ++i) {
        CMyHyperLink* link = m_links[i];
        link->setText(QString::fromStdString(links[i].text));
        link->enableToolTip(true);
        link->setToolTipText(QString::fromStdString(links[i].toolTip));
        link->setUrl(QString::fromStdString(links[i].target));
        // An entry without text leaves no gap, as a hidden widget takes no room in the layout.
        link->setVisible(!links[i].text.empty());
    }
}
