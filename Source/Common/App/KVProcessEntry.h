#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The Qt message handler from the first line of main until the service start-up installs its
// own. Any thread.
void QDebugMessageOutput(QtMsgType inType, const QMessageLogContext& inContext, const QString& inMessage);

// Applies the last "--set-graphics-engine=vulkan" / "=opengl" of the arguments (the program
// path included); every other form is ignored.
void applyGraphicsEngineArgument(const QStringList& inArguments);

// The steps of main around the application object.
class KVProcessEntry {
public:
    // Message handler, process layers, product identity, configuration, surface format and
    // OpenGL attributes, the home folder's file logger. Before the application object exists.
    static void prepare();
    // True when another instance runs; it has been handed this process's command line.
    static bool isAnotherInstanceRunning();
    // Logs a failed run once more, here, and returns the exit code.
    static int finish(int inStatus);

    // The engine type "--set-graphics-engine=<value>" selects, or -1 for any other argument.
    static int graphicsEngineForArgument(const QString& inArgument);
};
