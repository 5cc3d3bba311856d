#pragma once
// The options sheet: the Link and General pages edit copies of settings,
// bound by name; the View page edits copies of the two display style sets.
// Nothing applies before OK.

#include <memory>
#include <string>

#include "common/options.h"
#include "common/styles.h"
#include "ui/lng_dialogs.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFontComboBox;
class QListWidget;
class QRadioButton;
class CDigitEdit;
class CFormatSampleCtrl;
class ColorCombo;

// The help topic of a page: Link 61, General 62, View 63.
int optionsHelpTopic(int page);

// The face, size, weight or slant of all six elements, each only its own attribute.
void setFaceAll(CStyles& styles, const std::string& face);
void setSizeAll(CStyles& styles, uint32_t size);
void setBoldAll(CStyles& styles, bool on);
void setItalicAll(CStyles& styles, bool on);
// Every element but the header has its own background.
inline bool backgroundEditable(int element) { return element != STYLE_HEADER; }

// A page whose copies are bound to settings by name.
class CBoundPage : public CLngPropertyPage {
    Q_OBJECT
public:
    using CLngPropertyPage::CLngPropertyPage;
    StoreVarList& vars() { return m_vars; }

protected:
    StoreVarList m_vars;
};

class CPageLink : public CBoundPage {
    Q_OBJECT
public:
    explicit CPageLink(QWidget* parent = nullptr);

    int usbCom() const { return m_usbCom; }
    int speed() const { return m_speed; }
    const std::string& port() const { return m_port; }
    const std::string& retry() const { return m_retry; }

    void onOK() override;

protected:
    void onInitDialog() override;

private:
    void updateEnabled();

    int m_usbCom = -1;
    int m_speed = -1;
    std::string m_port;
    std::string m_retry = "3";

    QButtonGroup* m_linkType = nullptr;
    QButtonGroup* m_speedGroup = nullptr;
    QRadioButton* m_speedRadios[4] = {};
    QComboBox* m_ports = nullptr;
    CDigitEdit* m_retryEdit = nullptr;
};

class CPageOptions : public CBoundPage {
    Q_OBJECT
public:
    static constexpr int kBoxCount = 11;

    explicit CPageOptions(QWidget* parent = nullptr);
    void onOK() override;

protected:
    void onInitDialog() override;

private:
    int m_values[kBoxCount] = {};
    int m_selectChip = 0;
    int m_196Security = 0;
    QCheckBox* m_boxes[kBoxCount] = {};
    QButtonGroup* m_chipAction = nullptr;
};

class CPageFormat : public CLngPropertyPage {
    Q_OBJECT
public:
    CPageFormat(const CStyles& mainStyles, const CStyles& addStyles, QWidget* parent = nullptr);

    CStyles& mainStyles() { return m_main; }
    CStyles& addStyles() { return m_add; }
    CStyles& edited() { return *m_edited; }
    int element() const;

protected:
    void onInitDialog() override;

private:
    void showElement();
    void selectSet(bool add);
    void changed();

    CStyles m_main;
    CStyles m_add;
    CStyles* m_edited = &m_main;

    QRadioButton* m_mainRadio = nullptr;
    QRadioButton* m_addRadio = nullptr;
    QListWidget* m_elements = nullptr;
    QFontComboBox* m_face = nullptr;
    QComboBox* m_size = nullptr;
    QCheckBox* m_bold = nullptr;
    QCheckBox* m_italic = nullptr;
    ColorCombo* m_background = nullptr;
    ColorCombo* m_foreground = nullptr;
    CFormatSampleCtrl* m_sample = nullptr;
};

class COptionsDlg : public CLngPropertySheet {
    Q_OBJECT
public:
    COptionsDlg(const CStyles& mainStyles, const CStyles& addStyles, const std::string& caption, QWidget* parent,
                int firstPage);

    void loadFrom(COptions& store);
    void saveTo(COptions& store);

    CPageLink& linkPage() { return *m_link; }
    CPageOptions& generalPage() { return *m_general; }
    CPageFormat& viewPage() { return *m_view; }

public slots:
    void done(int result) override;

private:
    CPageLink* m_link;
    CPageOptions* m_general;
    CPageFormat* m_view;
};

// The dialog hook: the sheet over the store and the global style sets; on
// OK the store and both sets take its values.  Opens nothing in the hidden modes.
bool runOptionsDialog(QWidget* parent, COptions& store);
