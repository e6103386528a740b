#pragma once

#include "HXCore/HXProgress.h"

#include <QString>

#include <functional>

class QWidget;

// Runs one task on the global thread pool behind the widget kit's modal progress dialog and
// returns when the task has finished. The task reports through an HX progress handle; its
// stages show in the dialog, and the dialog's Cancel button cancels the handle. GUI thread.
class HXThreadedProgressCmd {
public:
    using Task = std::function<int(HXProgressRef)>;

    // The task's status (logged here when it failed), or kHXStatusBadInput without a task.
    // inCancelVisible: whether the dialog offers Cancel.
    int execute(const QString& inTitle, bool inCancelVisible, const Task& inTask, QWidget* inParent);
};
