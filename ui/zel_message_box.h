#pragma once
// CZelMessageBox: a text or a table drawn as a table, with up to three
// buttons chosen by a message-box type; answers as the platform's box.

#include <array>
#include <string>

#include "common/draw_list.h"
#include "common/font_spec.h"
#include "ui/edge_dlg.h"

class QPushButton;
class QScrollArea;
class CTableStatic;

namespace ui {

struct BoxButton {
    const char* text;  // null: the button is hidden
    int answer;
};
struct BoxButtons {
    std::array<BoxButton, 3> buttons;  // 3, 1075, 1076
    int defaultIndex;                  // the first shown, -1 when none
};
// The buttons of a message-box type (0 OK, 1 OK/Cancel, 3 Yes/No/Cancel,
// 4 Yes/No; any other none).  Texts are untranslated; "OK" stays so.
BoxButtons boxButtons(int type);

} // namespace ui

class CZelMessageBox : public CEdgeDlg {
    Q_OBJECT
public:
    enum : int { IDD = 171, IDC_BUTTON1 = 3, IDC_BUTTON2 = 1075, IDC_BUTTON3 = 1076, IDC_TABLE = 1078 };

    // The box shows the text, one row per line.  The parent defaults to GetModalParent().
    CZelMessageBox(const std::string& caption, const std::string& text, int type, QWidget* parent = nullptr);
    // The box shows the caller's table, which outlives it.
    CZelMessageBox(const std::string& caption, const CUDrawList* table, int type, QWidget* parent = nullptr);

    CTableStatic* tableStatic() const { return m_static; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QPushButton* button(int index) const { return m_buttons[static_cast<std::size_t>(index)]; }

protected:
    void onInitDialog() override;

private:
    void build();

    std::string m_caption;
    std::string m_text;
    int m_type;
    const CUDrawList* m_external = nullptr;
    CUDrawList m_own;
    FontSpec m_font;
    CTableStatic* m_static = nullptr;
    QScrollArea* m_scroll = nullptr;
    std::array<QPushButton*, 3> m_buttons{};
};
