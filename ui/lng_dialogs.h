#pragma once
// The translated dialog bases: derived dialogs are written in English and
// their texts pass through translate once, at initialisation.

#include <QDialog>
#include <QWidget>
#include <string>
#include <vector>

#include "ui/edge_dlg.h"

class QPushButton;
class QTabWidget;

// Translates the non-empty texts of labels, buttons and group boxes, and the
// window title.  Without ids every descendant in creation order, skipping
// edits, spin boxes, combos, item views, other windows and property pages
// (which translate themselves); with ids (ending with 0) only the controls
// whose "ctrlId" is listed.
void translateDialog(QWidget* window, const int* ids = nullptr);

class CLngEdgeDlg : public CEdgeDlg {
    Q_OBJECT
public:
    explicit CLngEdgeDlg(QWidget* parent = nullptr) : CEdgeDlg(parent) {}
    CLngEdgeDlg(int templateId, QWidget* parent) : CEdgeDlg(templateId, parent) {}
    CLngEdgeDlg(int templateId, int topInset, QWidget* parent) : CEdgeDlg(templateId, topInset, parent) {}

protected:
    void onInitDialog() override;
};

// One tab of a CLngPropertySheet.
class CLngPropertyPage : public QWidget {
    Q_OBJECT
public:
    explicit CLngPropertyPage(int templateId = 0, QWidget* parent = nullptr);

    // The English caption; the tab shows its translation.
    void setCaption(const std::string& caption) { m_caption = caption; }
    const std::string& caption() const { return m_caption; }
    bool isInitialised() const { return m_initialised; }

    // Leaving the page (OK): false keeps the sheet open.
    virtual bool onKillActive() { return true; }
    virtual void onOK() {}

protected:
    // Runs once, when the page is first shown; derived pages call it first.
    virtual void onInitDialog();
    void showEvent(QShowEvent* event) override;

private:
    std::string m_caption;
    bool m_initialised = false;
};

class CLngPropertySheet : public QDialog {
    Q_OBJECT
public:
    CLngPropertySheet(const std::string& caption, QWidget* parent = nullptr, int selectPage = 0);
    CLngPropertySheet(int captionId, QWidget* parent = nullptr, int selectPage = 0);

    void addPage(CLngPropertyPage* page);
    int pageCount() const;
    CLngPropertyPage* page(int index) const;
    void setActivePage(int index);
    void setActivePage(CLngPropertyPage* page);
    int activeIndex() const;
    QTabWidget* tabWidget() const { return m_tabs; }

    void setVisible(bool visible) override;

signals:
    void helpRequested();

public slots:
    void accept() override;
    void reject() override;

protected:
    virtual void onInitDialog();

private:
    void build(int selectPage);

    QTabWidget* m_tabs = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_help = nullptr;
    QPushButton* m_cancel = nullptr;
    int m_selectPage = 0;
    bool m_initialised = false;
};
