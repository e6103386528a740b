#pragma once

#include <QByteArray>
#include <QHash>
#include <QMetaType>
#include <QString>
#include <QUrlQuery>

#include <memory>

// One HTTP message of the local server: a request as parsed from the wire, or the response a
// handler fills. Shared by handle; a message is touched by one thread at a time (the server's).
class HXHttpMessage {
public:
    QString method;               // "GET"
    QString uri;                  // the request path without its leading "/", decoded ("kavora")
    QUrlQuery params;             // the query's parameters
    QHash<QByteArray, QByteArray> headers;   // names in lower case
    QByteArray content;           // the response body; empty: no content
    bool hasContent = false;
};
using HXHttpMessageRef = std::shared_ptr<HXHttpMessage>;

// The request's URI; empty for null.
QString HXHttpMessageGetUri(const HXHttpMessageRef& inMessage);
// The "cmd" parameter; false (outCmd emptied) when the request has none.
bool HXHttpMessageGetParamCmd(const HXHttpMessageRef& inMessage, QString* outCmd);
// A parameter's decoded text; empty when missing.
QString HXHttpMessageGetParamString(const HXHttpMessageRef& inMessage, const QString& inName);
// Sets the response's content: the two texts one after the other, in UTF-8 ("Result:" "OK"
// gives "Result:OK").
void HXHttpMessageSetContentString(const HXHttpMessageRef& inMessage, const QString& inFirst, const QString& inSecond);
bool HXHttpMessageHasContent(const HXHttpMessageRef& inMessage);

// One exchange of the local server: the request and the response being built for it.
struct HXQtServerMsg {
    HXHttpMessageRef request;
    HXHttpMessageRef response;
};
Q_DECLARE_METATYPE(HXQtServerMsg)
