#pragma once
// The small operation dialogs: a read range, an encrypt-array file name and
// the internal programmer test's waiting dialog.

#include <string>
#include <vector>

#include "ui/lng_dialogs.h"
#include "ui/progress_dlg.h"

class CDigitEdit;
class QLabel;
class QLineEdit;
class QPushButton;

// "Read params": "From:" and "To:" from and back into texts[0] and texts[1].
class CReadParamsDlg : public CLngEdgeDlg {
    Q_OBJECT
public:
    CReadParamsDlg(std::vector<std::string>& texts, const std::string& title, int templateId = 212,
                   QWidget* parent = nullptr);

    CDigitEdit* fromEdit() const { return m_from; }
    CDigitEdit* toEdit() const { return m_to; }

protected:
    void onInitDialog() override;

private:
    std::vector<std::string>& m_texts;
    std::string m_title;
    CDigitEdit* m_from = nullptr;
    CDigitEdit* m_to = nullptr;
};

// "Encrypt array file": the file edit and its "..." chooser.
class CFileNameDlg : public CLngEdgeDlg {
    Q_OBJECT
public:
    explicit CFileNameDlg(std::string& path, QWidget* parent = nullptr);

    QLineEdit* fileEdit() const { return m_edit; }
    QPushButton* browseButton() const { return m_browse; }

private:
    void browse();

    std::string& m_path;
    QLineEdit* m_edit = nullptr;
    QPushButton* m_browse = nullptr;
};

// "Internal programmer test": waits for the operation thread's result.
class AbortDlg : public ThreadDlg {
    Q_OBJECT
public:
    explicit AbortDlg(QWidget* parent = nullptr);

    void onOperationDone(int result) override;
    QLabel* statusText() const { return m_text; }
    QPushButton* button() const { return m_button; }
    bool aborted() const { return m_aborted; }
    bool isDone() const { return m_done; }

public slots:
    // Esc and the close box are the button.
    void reject() override;

private:
    void press();

    QLabel* m_text = nullptr;
    QPushButton* m_button = nullptr;
    bool m_aborted = false;
    bool m_done = false;
};
