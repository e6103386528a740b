/*
 * Decides whether a text can serve as a look's settings: it must be a JSON object, within the size
 * limit, whose top-level names are all known. Values are not examined. Each refusal goes through
 * one helper that logs the reason and supplies the status.
 */
#include "KVLookSettingsText.h"

#include "Common/App/Develop/KVLookSettingKeys.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

const QStringList kLookBasicSettingKeys = {
    QStringLiteral("Exposure2012"), QStringLiteral("Contrast2012"), QStringLiteral("Highlights2012"),
    QStringLiteral("Whites2012"), QStringLiteral("Blacks2012"), QStringLiteral("Shadows2012"),
    QStringLiteral("Clarity2012"), QStringLiteral("Dehaze"), QStringLiteral("Texture"),
    QStringLiteral("Temperature"), QStringLiteral("Tint"), QStringLiteral("IncrementalTemperature"),
    QStringLiteral("IncrementalTint"), QStringLiteral("WhiteBalance"), QStringLiteral("Vibrance"),
    QStringLiteral("Saturation"), QStringLiteral("ConvertToGrayscaleLook"),
};

namespace {

int refuse(const QString& inWhy)
{
    HXLog(HXLogLevel::Warning, QStringLiteral("Look settings refused: %1").arg(inWhy));
    HX_LOG_STATUS(kHXStatusBadInput);
    return kHXStatusBadInput;
}

} // namespace

const QStringList& KVLookSettingsText::knownKeys()
{
    // Joined on the first call, not at start-up, because the order in which globals of different
    // source files are initialised is not fixed.
    static const QStringList sKeys = kLookSettingKeys + kLookBasicSettingKeys;
    return sKeys;
}

int KVLookSettingsText::check(const QByteArray& inText)
{
    static const QSet<QString> sKnown(knownKeys().cbegin(), knownKeys().cend());
    // Tested before parsing, so an oversized text costs no parse; exactly kMaxBytes still passes.
    if (inText.size() > kMaxBytes)
        return refuse(QStringLiteral("%1 bytes").arg(inText.size()));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(inText, &error);
    // An empty text ends here as a parse error, and a valid array because it is no object.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return refuse(QStringLiteral("not a JSON object"));
    const QJsonObject object = document.object();
    // One unknown name refuses the whole text, while an object without members passes.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!sKnown.contains(it.key()))
            // The name may be anything: only its length goes to the log.
            return refuse(QStringLiteral("a setting that is not a look's (%1 characters)").arg(it.key().size()));
    }
    return kHXStatusOK;
}
