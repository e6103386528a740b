// Kavora's process entry.

#include "HXCore/HXLog.h"
#include "HXCore/HXProduct.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString name = HXCFStringGetQString(HXProductGetDisplayName(HXProductGetProduct(kHXProductKavora, 0)));
    HXLog(QStringLiteral("%1 %2 starting").arg(name, QStringLiteral(KV_VERSION_STRING)));
    QMainWindow window;
    window.setWindowTitle(name);
    window.setCentralWidget(new QLabel(QStringLiteral("%1 is starting up.").arg(name)));
    window.resize(1100, 720);
    window.show();
    return app.exec();
}
