#pragma once
// The engine's dialog runner on the user interface: each request runs its
// dialog modally over the modal parent and answers the dialog's result.  In
// console, gang and scan mode it shows nothing and answers Cancel.

#include <functional>

#include "engine/dialog_runner.h"

class QDialog;

class CDialogRunner : public IDialogRunner {
public:
    // linkFree tells the configuration buttons whether the link is free
    // (null: always).
    explicit CDialogRunner(std::function<bool()> linkFree = {});

    int runSelectDialog(std::vector<SelectionRow>& rows) override;
    int runEraseDialog(int dialogId, const std::string& title, std::vector<SelectionRow>& rows,
                       CBitSelection& selection) override;
    int runSecretDialog(std::vector<SelectionRow>& rows, CBitSelection& selection) override;
    int runConfigEditor(ConfigRowModel& model) override;
    int runDeviceCodeEditor(ConfigRowModel& model) override;

    void setLinkFree(std::function<bool()> linkFree) { m_linkFree = std::move(linkFree); }
    // Tests: called with each dialog before it runs.
    void setObserver(std::function<void(QDialog&)> observer) { m_observer = std::move(observer); }

private:
    int run(QDialog& dialog);

    std::function<bool()> m_linkFree;
    std::function<void(QDialog&)> m_observer;
};
