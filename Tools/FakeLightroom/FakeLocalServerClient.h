#pragma once

// Kavora's local server, reached as the plug-in reaches it: one HTTP/1.1 GET per connection.

#include "FakeLightroom.h"

namespace fakelr {

class FakeLocalServerClient
{
public:
    // GET "/kavora?cmd=<inCmd>&<name>=<value>..." on 127.0.0.1:inPort; blocks the calling thread.
    static ServerResponse get(quint16 inPort, const QString& inCmd, const QList<QPair<QString, QString>>& inParams,
                              int inTimeoutMs);
};

} // namespace fakelr
