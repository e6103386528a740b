#pragma once

#include "Common/App/Develop/KVStyleSettings.h"

#include "HXQtCore/HXQtPath.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVector>

#include <cstdint>
#include <random>

class HalvexProgressMgr;
class KVPluginAPI;
class QWidget;

// Training data for the auto tone model: renderings of the host's target photo under known
// values of eight basic develop settings. Each sample is a JSON file of the values, written
// here, and a JPEG of the photo with those values, rendered and written by the host on request
// (KVPluginAPI::exportLumivaneData). A sequential sweep varies one setting at a time over its
// range with the others at 0; the random mode draws all eight for each of 100000 samples.
//
// Made by the Test tab for one export on the GUI thread; the samples are written by one task
// on the global thread pool while the GUI thread waits in the progress dialog, because the
// host's completions reach the waiting task through the GUI thread's event loop.
class KVLumivaneDataExport : public QObject {
    Q_OBJECT
public:
    // One develop setting of the table; a sample works on a copy with its own value.
    struct KVSetting {
        QString name;            // the table key and the JSON member
        double min = 0.0;        // first value of the sweep; also which random draw it takes
        double max = 0.0;        // last value the sweep may reach
        double value = 0.0;      // the sample's value; 0 in the table
        double step = 0.0;       // increment of the sweep
        QString processVersion;  // appended to the name to make the host's key ("2012")
    };
    using Settings = QHash<QString, KVSetting>;

    // Which export runs; any value other than kOutputFolderRandom is the sequential sweep.
    enum OutputFolder : int { kOutputFolderSequential = 0, kOutputFolderRandom = 1 };
    static constexpr int kRandomSampleCount = 100000;

    // Both borrowed. Builds the table and seeds the engine from the system's random device.
    KVLumivaneDataExport(KVPluginAPI* inPluginAPI, QWidget* inParent);
    ~KVLumivaneDataExport() override;

    // The whole export behind a modal progress dialog over the parent widget, into the
    // "Sequential" or "Random" folder of the data folder ("KavoraData" in the user's documents
    // folder, created when missing). GUI thread. 0, kHXStatusCancelled after Cancel (the
    // samples written so far stay), or the first failure (logged); a data folder that cannot
    // be found or made fails before any dialog.
    int exportLumivaneData(OutputFolder inMode);

    // Worker thread, under the progress that exportLumivaneData opened. Each stops at the
    // first failure or cancel and returns it.
    int exportSequential(HalvexProgressMgr* inProgress);
    // One setting's sweep as stage inIndex of inCount.
    int exportSingleSetting(HalvexProgressMgr* inProgress, int inIndex, int inCount, const KVSetting& inSetting);
    int exportRandom(HalvexProgressMgr* inProgress);

    // A copy of the table with each setting drawn by its range: -100 gives an integer in
    // [-100, 100], -5 a real in [-5, 5), 0 an integer in [0, 100]; any other minimum keeps 0.
    Settings randomizeSettings();
    // One sample in <data folder>/<inModeFolder>/<first three characters of its id>: the JSON
    // of the values, then the host's JPEG. A sample whose JPEG the host did not deliver (a
    // failure, no completion in time, no file) leaves neither file, so every sample on disk is
    // a pair.
    int writeSample(const QString& inModeFolder, const Settings& inSettings);
    // The values by setting name, indented, members in key order. Always 0.
    static int settingsToJson(const Settings& inSettings, QByteArray& outJson);
    // What the host is sent: each setting under its name and process version ("Exposure2012",
    // "Dehaze"), raw flag false.
    static KVStyleSettings developValues(const Settings& inSettings);
    // The values of one setting's sweep, in order: from min, one step at a time accumulated in
    // single precision, while max is not passed ("Exposure" gives 101 values ending at
    // 4.999995231628418).
    static QVector<double> sweepValues(const KVSetting& inSetting);

    const Settings& settings() const { return mSettings; }
    // The data folder; empty until an export has started.
    const HXQtPath& outputRoot() const { return mOutputRoot; }
    // Restarts the engine from inSeed, so that draws repeat (tests).
    void setSeed(std::uint32_t inSeed) { mEngine.seed(inSeed); }

private:
    QWidget* mParent;
    KVPluginAPI* mPluginAPI;
    Settings mSettings;
    HXQtPath mOutputRoot;
    std::mt19937 mEngine;
    std::uniform_int_distribution<int> mSignedInt{-100, 100};
    std::uniform_real_distribution<double> mExposure{-5.0, 5.0};
    std::uniform_int_distribution<int> mUnsignedInt{0, 100};
};
