#pragma once
// CAboutDlg: the program icon, the information text and three links.

#include <array>
#include <string>

#include "ui/lng_dialogs.h"

class CMyHyperLink;
class QLabel;

struct AboutLink {
    std::string text;
    std::string toolTip;
    std::string target;
};
// The link list "text;tool tip;target" three times; missing fields are empty.
std::array<AboutLink, 3> splitAboutLinks(const std::string& links);

class CAboutDlg : public CLngEdgeDlg {
    Q_OBJECT
public:
    static constexpr int kHelpTopic = 71;

    CAboutDlg(const std::string& text, const std::string& links, QWidget* parent = nullptr);

    QLabel* infoText() const { return m_info; }
    CMyHyperLink* link(int i) const { return m_links[i]; }

protected:
    void onInitDialog() override;

private:
    std::string m_text;
    std::string m_linkList;
    QLabel* m_info = nullptr;
    std::array<CMyHyperLink*, 3> m_links = {};
};
