#pragma once

#include <QList>
#include <QString>

class IHXHostConfig;

// One auto-develop method that stack documents offer: its display name and the id of the model
// that computes it.
struct HXCoreStackAutoDevelopMethod {
    QString name;
    QString modelID;
};

// The stack documents' auto-develop model. Registering tells it which host it serves.
class HXCoreStackAutoDevelop {
public:
    // kHXStatusBadInput for a null host; inHost is borrowed (a static object).
    static int registerModel(const IHXHostConfig* inHost);
    static const IHXHostConfig* registeredHost();

    // The models of the inference service that serve auto develop ("auto-develop-acr"), the
    // newest version first; empty while the service has none (or is not running).
    static QList<HXCoreStackAutoDevelopMethod> methods();
};
