/*
 * Ties an operation on the worker thread to a modal dialog: the worker's notice posts
 * UM_OPERATION_DONE through the bridge, and the receiver registered here hands the result to the
 * dialog.
 */
#include "app/op_modal.h"

#include <QDialog>
#include <QPointer>

#include "app/op_thread.h"
#include "app/ui_bridge.h"
#include "common/um_codes.h"
#include "ui/progress_dlg.h"
#include "ui/ui_helpers.h"

int RunOperationModal(QDialog* dialog, std::function<int()> fn)
{
    UiBridge* bridge = uiBridge();
    if (!bridge || !dialog)
        return -1;
    // Becomes null when the dialog is destroyed, so a late message finds no target.
    QPointer<QDialog> target(dialog);
    bridge->registerReceiver(Receiver::ModalDialog, [target](const BridgeMsg& msg) -> intptr_t {
        if (msg.code != UM_OPERATION_DONE || !target)
            return 0;
        const int result = static_cast<int>(static_cast<intptr_t>(msg.wParam));
        if (auto* waiting = qobject_cast<ThreadDlg*>(target.data()))
            waiting->onOperationDone(result);
        else
            target->done(result);
        return 0;
    });
    const bool stored = operationThread().postInt(std::move(fn), [bridge](int result) {
        // Widening through intptr_t keeps the sign, so -1 comes back as -1.
        bridge->post(Receiver::ModalDialog,
                     BridgeMsg{UM_OPERATION_DONE, static_cast<uintptr_t>(static_cast<intptr_t>(result)), 0, {}, 0});
    });
    if (!stored) {
        bridge->unregisterReceiver(Receiver::ModalDialog);
        return -1;
    }
    const int result = RunModal(*dialog);
    bridge->unregisterReceiver(Receiver::ModalDialog);
    return result;
}
