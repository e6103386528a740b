/*
 * Null-tolerant accessors over a shared message handle: they read the URI and decoded query
 * parameters of a request and fill the body of a response.
 */
#include "HXHttpMessage.h"

#include <QUrl>

QString HXHttpMessageGetUri(const HXHttpMessageRef& inMessage)
{
    return inMessage ? inMessage->uri : QString();
}

bool HXHttpMessageGetParamCmd(const HXHttpMessageRef& inMessage, QString* outCmd)
{
    outCmd->clear();
    // Presence decides, not the value: "?cmd=" gives true with an empty text. outCmd itself must
    // not be null.
    if (!inMessage || !inMessage->params.hasQueryItem(QStringLiteral("cmd")))
        return false;
    *outCmd = inMessage->params.queryItemValue(QStringLiteral("cmd"), QUrl::FullyDecoded);
    return true;
}

QString HXHttpMessageGetParamString(const HXHttpMessageRef& inMessage, const QString& inName)
{
    if (!inMessage)
        return QString();
    return inMessage->params.queryItemValue(inName, QUrl::FullyDecoded);
}

void HXHttpMessageSetContentString(const HXHttpMessageRef& inMessage, const QString& inFirst, const QString& inSecond)
{
    if (!inMessage)
        return;
    inMessage->content = (inFirst + inSecond).toUtf8();
    // Kept apart from the bytes, so two empty texts still count as content.
    inMessage->hasContent = true;
}

bool HXHttpMessageHasContent(const HXHttpMessageRef& inMessage)
{
    return inMessage && inMessage->hasContent;
}
