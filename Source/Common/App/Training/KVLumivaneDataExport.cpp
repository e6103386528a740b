/*
 * Writes training samples, each a JSON file of develop values beside a JPEG that the host renders
 * from them. exportLumivaneData prepares the data folder on the calling thread, then runs either
 * the sweep or the random loop on a worker; both end in writeSample. mSettings is the template:
 * the constructor fills it and samples work on copies, so each one starts from zeros. Statuses
 * travel upward unchanged, and the first that is not OK ends the run.
 */
#include "KVLumivaneDataExport.h"

#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/Support/KVUtils.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXWidgets/HalvexProgressMgr.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kDataFolderName = QStringLiteral("KavoraData");
const QString kSequentialFolder = QStringLiteral("Sequential");
const QString kRandomFolder = QStringLiteral("Random");
const QString kProcessVersion2012 = QStringLiteral("2012");
// The sample folders are named by this many leading characters of the sample's id.
constexpr int kSampleFolderPrefix = 3;

// The minimums that choose a setting's random draw.
constexpr double kSignedMin = -100.0;
constexpr double kExposureMin = -5.0;
constexpr double kUnsignedMin = 0.0;

} // namespace

KVLumivaneDataExport::KVLumivaneDataExport(KVPluginAPI* inPluginAPI, QWidget* inParent)
    : QObject(nullptr), mParent(inParent), mPluginAPI(inPluginAPI), mEngine(std::random_device()())
{
    const KVSetting table[] = {
        {QStringLiteral("Exposure"), kExposureMin, 5.0, 0.0, 0.1, kProcessVersion2012},
        {QStringLiteral("Contrast"), kSignedMin, 100.0, 0.0, 1.0, kProcessVersion2012},
        {QStringLiteral("Highlights"), kSignedMin, 100.0, 0.0, 1.0, kProcessVersion2012},
        {QStringLiteral("Whites"), kSignedMin, 100.0, 0.0, 1.0, kProcessVersion2012},
        {QStringLiteral("Blacks"), kSignedMin, 100.0, 0.0, 1.0, kProcessVersion2012},
        {QStringLiteral("Shadows"), kSignedMin, 100.0, 0.0, 1.0, kProcessVersion2012},
        {QStringLiteral("Clarity"), kUnsignedMin, 100.0, 0.0, 1.0, kProcessVersion2012},
        {QStringLiteral("Dehaze"), kSignedMin, 100.0, 0.0, 1.0, QString()},
    };
    // The hash key and the name inside the entry are the same string; exportSingleSetting relies
    // on this to find its setting in a copy.
    for (const KVSetting& setting : table)
        mSettings.insert(setting.name, setting);
}

KVLumivaneDataExport::~KVLumivaneDataExport() = default;

int KVLumivaneDataExport::exportLumivaneData(OutputFolder inMode)
{
    HXQtPath root;
    HX_CHECK(HXQtPathUtils::getFolderPath(kHXFolderTypeUserDocuments, kDataFolderName, root));
    // Set before the worker starts and left alone while it runs, so writeSample can read it
    // without a lock.
    mOutputRoot = root;
    if (!mOutputRoot.isDirectory())
        HX_CHECK(mOutputRoot.createDirectory());

    // The samples are written off the GUI thread: the host's export is refused there, and its
    // completion needs the GUI thread's event loop, which runs inside the progress dialog.
    const bool random = inMode == kOutputFolderRandom;
    // The lambda captures this, so the exporter must outlive the task; the call returns only when
    // the task is done.
    const int status = KVUtils::runFunctionWithProgress(
        tr("Creating Auto Tone & Color Data"), mParent,
        [this, random](HalvexProgressMgr* inProgress) { return random ? exportRandom(inProgress) : exportSequential(inProgress); });
    if (HXStatusIsFailure(status))
        HX_LOG_STATUS(status);
    return status;
}

int KVLumivaneDataExport::exportSequential(HalvexProgressMgr* inProgress)
{
    const int count = int(mSettings.size());
    int index = 1;
    // QHash iteration order decides the sequence of sweeps, not the order of the constructor's
    // table. With the present table a full run writes 1408 samples: 101 each for Exposure and
    // Clarity and 201 for each of the other six.
    for (const KVSetting& setting : std::as_const(mSettings)) {
        const int status = exportSingleSetting(inProgress, index++, count, setting);
        if (status != kHXStatusOK) {
            if (status != kHXStatusCancelled)
                HX_LOG_STATUS(status);
            return status;
        }
    }
    return kHXStatusOK;
}

QVector<double> KVLumivaneDataExport::sweepValues(const KVSetting& inSetting)
{
    // The value runs in single precision, as the training data has always been made: the
    // exposure steps carry its rounding (-4.900000095367432 ...) and stop short of 5.
    QVector<double> values;
    // A step of 0, the struct's default, would never carry the value past max and the loop would
    // not end; the negated test also turns away NaN.
    if (!(inSetting.step > 0.0))
        return values;
    // Each sum is formed in double, then rounded to float, and the rounded value feeds the next
    // step. Whole steps stay exact, so Contrast runs from -100 to 100 with both ends included.
    for (float v = float(inSetting.min); inSetting.max >= double(v); v = float(double(v) + inSetting.step))
        values.append(double(v));
    return values;
}

int KVLumivaneDataExport::exportSingleSetting(HalvexProgressMgr* inProgress, int inIndex, int inCount,
                                              const KVSetting& inSetting)
{
    QElapsedTimer clock;
    clock.start();
    // The stage counts the samples the sweep writes, so the counter ends at its total.
    const QVector<double> values = sweepValues(inSetting);
    const int total = int(values.size());
    int status = inProgress->beginStage(0, inSetting.name, total);
    if (status == kHXStatusOK) {
        int n = 0;
        for (double value : values) {
            // Starting again from the table for each value keeps the other seven settings at 0.
            Settings sample = mSettings;
            sample[inSetting.name].value = value;
            status = writeSample(kSequentialFolder, sample);
            if (status != kHXStatusOK)
                break;
            ++n;
            // For the fifth value of Contrast, if that is the third sweep, the text is
            // "Contrast-3-8 (5-201)".
            const QString stage = QStringLiteral("%1-%2-%3 ").arg(inSetting.name).arg(inIndex).arg(inCount) +
                                  QStringLiteral("(%1-%2)").arg(n).arg(total);
            // A cancel reported here falls between samples, so the one just written stays a
            // complete pair.
            status = inProgress->updateStageAndName(n, stage);
            if (status != kHXStatusOK)
                break;
        }
        if (status == kHXStatusOK)
            status = inProgress->endStage();
    }
    // Integer division drops the fraction, so 2999 ms logs as 2. Failed and cancelled sweeps are
    // logged too.
    HXLog(HXLogLevel::Debug, QStringLiteral("Data time: %1").arg(clock.elapsed() / 1000));
    if (HXStatusIsFailure(status))
        HX_LOG_STATUS(status);
    return status;
}

int KVLumivaneDataExport::exportRandom(HalvexProgressMgr* inProgress)
{
    int status = inProgress->beginStage(0, tr("Random"), kRandomSampleCount);
    for (int i = 0; status == kHXStatusOK && i < kRandomSampleCount; ++i) {
        status = writeSample(kRandomFolder, randomizeSettings());
        if (status == kHXStatusOK)
            status = inProgress->updateStageAndName(i, QStringLiteral("Random %1-%2").arg(i).arg(kRandomSampleCount));
    }
    if (status == kHXStatusOK)
        status = inProgress->endStage();
    if (HXStatusIsFailure(status))
        HX_LOG_STATUS(status);
    return status;
}

KVLumivaneDataExport::Settings KVLumivaneDataExport::randomizeSettings()
{
    Settings sample = mSettings;
    // Iterating by non-const reference detaches the copy from mSettings, so the table keeps its
    // zeros.
    for (KVSetting& setting : sample) {
        // Exact comparison of doubles works because the table is built from these same constants.
        // The bounds of a draw live in the distributions, not in setting.max, so a new range in
        // the table needs its own distribution and branch.
        if (setting.min == kSignedMin)
            setting.value = mSignedInt(mEngine);
        else if (setting.min == kExposureMin)
            setting.value = mExposure(mEngine);
        else if (setting.min == kUnsignedMin)
            setting.value = mUnsignedInt(mEngine);
    }
    return sample;
}

int KVLumivaneDataExport::writeSample(const QString& inModeFolder, const Settings& inSettings)
{
    const QString id = HXQtStringUtils::createUniqueID();
    // In random mode an id beginning "a1b" goes to Random/a1b under the data folder, which spreads
    // the samples over subfolders.
    const HXQtPath folder = mOutputRoot.child(inModeFolder).child(id.left(kSampleFolderPrefix));
    if (!folder.isDirectory())
        HX_CHECK(HXQtPathUtils::createFolder(folder));
    const HXQtPath jpegPath = folder.child(QStringLiteral("%1.jpg").arg(id));
    const HXQtPath jsonPath = folder.child(QStringLiteral("%1.json").arg(id));

    QByteArray json;
    HX_CHECK(settingsToJson(inSettings, json));
    HX_CHECK(HXQtPathUtils::writeFileContents(jsonPath, json));

    // Without a plugin API the sample fails here, after its JSON has been written, and the cleanup
    // below removes that file again.
    int status = mPluginAPI ? mPluginAPI->exportLumivaneData(jpegPath, developValues(inSettings)) : kHXStatusServiceNotRunning;
    // The completion says nothing of the file: a host that could not render answers all the same.
    if (status == kHXStatusOK && !jpegPath.isFile()) {
        HXLog(HXLogLevel::Error, QStringLiteral("Training sample %1: the host wrote no image").arg(id));
        status = kHXStatusNotFound;
    }
    if (status != kHXStatusOK) {
        // Half a sample is no sample: neither file stays (an image the host wrote before it
        // failed to answer goes too).
        QFile::remove(jsonPath.path());
        QFile::remove(jpegPath.path());
        if (status != kHXStatusCancelled)
            HX_LOG_STATUS(status);
        return status;
    }
    return kHXStatusOK;
}

int KVLumivaneDataExport::settingsToJson(const Settings& inSettings, QByteArray& outJson)
{
    QJsonObject values;
    // The file uses the plain name, while developValues adds the process version: "Exposure" here
    // is "Exposure2012" to the host.
    for (const KVSetting& setting : inSettings)
        values.insert(setting.name, setting.value);
    outJson = QJsonDocument(values).toJson(QJsonDocument::Indented);
    return kHXStatusOK;
}

KVStyleSettings KVLumivaneDataExport::developValues(const Settings& inSettings)
{
    KVStyleSettings values;
    // Every setting is sent, zeros included, so the host receives the same full set of keys for
    // each sample.
    for (const KVSetting& setting : inSettings)
        values.setValue(setting.name + setting.processVersion, setting.value);
    return values;
}
