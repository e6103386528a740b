// The export commands: the photos rendered as JPEG or TIFF files into the folder Kavora names,
// with their crop and rotation, then the completion with the files written.

#include "FakeHostCommands.h"

#include "FakeCatalog.h"
#include "FakeCatalogState.h"
#include "FakePhotoFile.h"
#include "FakePhotoQuery.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QJsonArray>
#include <QTransform>

#include <memory>
#include <vector>

namespace fakelr {

namespace {

// What both export commands need from "export_settings", filled by readOptions() and then used by
// writeExport().
struct ExportOptions {
    QString folder;
    QString format; // "JPEG" or "TIFF"
    // Zero or less means no limit, so the photo keeps its size.
    int maxSize = 0;
    bool longEdge = false;
    // Bits per channel. It matters only for TIFF, where 16 gives a 16-bit file and any other value
    // an 8-bit one.
    int depth = 8;
};

// An export that cannot start still sends its completion, so the error travels there beside an
// empty "results" list that a reader can go through as usual.
QJsonObject failed(const QString& inText)
{
    return QJsonObject{{QStringLiteral("results"), QJsonArray()}, {QStringLiteral("error_message"), inText}};
}

// The members are filled in before the checks, so on failure outOptions already holds the refused
// values and only the return value tells whether they can be used.
bool readOptions(const QJsonObject& inSettings, ExportOptions* outOptions, QString* outError)
{
    outOptions->folder = inSettings.value(QStringLiteral("folder")).toString();
    outOptions->format = inSettings.value(QStringLiteral("format")).toString();
    outOptions->maxSize = inSettings.value(QStringLiteral("max_size")).toInt();
    outOptions->longEdge = inSettings.value(QStringLiteral("resize_long_edge")).toBool();
    outOptions->depth = inSettings.value(QStringLiteral("depth")).toInt(8);
    // The host writes only into a folder that Kavora made for the purpose; it creates none.
    if (!QDir::isAbsolutePath(outOptions->folder) || !QFileInfo(outOptions->folder).isDir()) {
        *outError = QStringLiteral("the export folder \"%1\" does not exist").arg(outOptions->folder);
        return false;
    }
    if (outOptions->format != QLatin1String("JPEG") && outOptions->format != QLatin1String("TIFF")) {
        *outError = QStringLiteral("the export format \"%1\" is not JPEG or TIFF").arg(outOptions->format);
        return false;
    }
    return true;
}

// With the long-edge flag the longer side comes down to the limit, otherwise the shorter one
// does (so the shorter side of the file reaches the limit whenever the photo is large enough).
// Photos are never enlarged.
QSize exportSize(const QSize& inSize, int inMaxSize, bool inLongEdge)
{
    if (inMaxSize <= 0 || inSize.isEmpty())
        return inSize;
    // With 6000 x 4000 and a limit of 1500, the long edge gives a scale of 0.25 and 1500 x 1000;
    // the short edge gives 0.375 and 2250 x 1500.
    const int edge = inLongEdge ? qMax(inSize.width(), inSize.height()) : qMin(inSize.width(), inSize.height());
    if (edge <= inMaxSize)
        return inSize;
    const double scale = double(inMaxSize) / edge;
    // At least one pixel a side, since rounding could bring a very narrow photo to zero: 10000 x
    // 20 with a long edge of 100 has the scale 0.01, and 0.2 pixels would round to 0.
    return QSize(qMax(1, qRound(inSize.width() * scale)), qMax(1, qRound(inSize.height() * scale)));
}

// The crop of a record, in the photo's unit square.
QRectF cropOf(const QJsonObject& inRecord)
{
    const QJsonObject crop = inRecord.value(QStringLiteral("crop_rect")).toObject();
    const double left = qBound(0.0, crop.value(QStringLiteral("left")).toDouble(0), 1.0);
    const double top = qBound(0.0, crop.value(QStringLiteral("top")).toDouble(0), 1.0);
    const double right = qBound(left, crop.value(QStringLiteral("right")).toDouble(1), 1.0);
    const double bottom = qBound(top, crop.value(QStringLiteral("bottom")).toDouble(1), 1.0);
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// The pixels of inFull's crop, and its size.
QRect cropArea(const QRectF& inCrop, const QSize& inFull)
{
    return QRect(qRound(inCrop.left() * inFull.width()), qRound(inCrop.top() * inFull.height()),
                 qMax(1, qRound(inCrop.width() * inFull.width())), qMax(1, qRound(inCrop.height() * inFull.height())));
}

// The photo as the host shows it: upright, turned by the record's quarter turns, cropped, and
// outSize, the size of its export. A camera-size JPEG is decoded at a fraction of its size, no
// smaller than the export needs; the export's size follows from the whole picture's.
QImage render(const FakePhoto& inPhoto, const QJsonObject& inRecord, const ExportOptions& inOptions, QSize* outSize,
              QString* outError)
{
    const int turns = inRecord.value(QStringLiteral("rotation")).toInt() % 4;
    auto turned = [turns](const QSize& inSize) { return turns % 2 ? inSize.transposed() : inSize; };
    const QRectF crop = cropOf(inRecord);
    // The catalog's size of the photo gives the scale to decode at; the file tells the rest.
    const QSize expected = cropArea(crop, turned(QSize(inPhoto.width, inPhoto.height))).size();
    const QSize expectedExport = exportSize(expected, inOptions.maxSize, inOptions.longEdge);
    const double scale = qMax(double(expectedExport.width()) / expected.width(), double(expectedExport.height()) / expected.height());

    QSize full;
    QImage image = FakePhotoFile::loadUpright(inPhoto.path, outError, scale, &full);
    if (image.isNull())
        return image;
    *outSize = exportSize(cropArea(crop, turned(full)).size(), inOptions.maxSize, inOptions.longEdge);
    if (turns != 0)
        image = image.transformed(QTransform().rotate(90 * turns));
    const QRect area = cropArea(crop, image.size());
    if (area != image.rect())
        image = image.copy(area);
    return image;
}

// Creates an empty file in inFolder under the first name that is free: inBase, then inBase-2,
// inBase-3... The photos of one export, and of exports that run at once, each get a name of
// their own, since the names are taken on the host thread before any of them is written. Empty
// when the folder takes no file.
QString reservePath(const QString& inFolder, const QString& inBase, const QString& inSuffix)
{
    const QDir folder(inFolder);
    for (int n = 1;; ++n) {
        const QString path = folder.filePath(n == 1 ? inBase + inSuffix : QStringLiteral("%1-%2%3").arg(inBase).arg(n).arg(inSuffix));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        if (!file.exists())
            return QString();
    }
}

// Writes inImage at inSize (the export's size of the photo as shown).
bool writeExport(const QImage& inImage, const QSize& inSize, const ExportOptions& inOptions, const QString& inPath,
                 QString* outError)
{
    const QImage scaled = inImage.size() == inSize ? inImage
                                                   : inImage.scaled(inSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const bool tiff = inOptions.format == QLatin1String("TIFF");
    QImage out;
    if (tiff && inOptions.depth == 16)
        out = scaled.convertToFormat(QImage::Format_RGBX64);
    else
        out = scaled.convertToFormat(QImage::Format_RGB888);
    QImageWriter writer(inPath, tiff ? QByteArrayLiteral("tiff") : QByteArrayLiteral("jpeg"));
    if (!tiff)
        writer.setQuality(90);
    if (!writer.write(out)) {
        *outError = QStringLiteral("cannot write %1: %2").arg(inPath, writer.errorString());
        return false;
    }
    return true;
}

// One photo of an export: what the host thread copied for it, and how its file came out.
struct ExportItem {
    FakePhoto photo;
    QJsonObject record;
    QString path;
    QString error;
};

struct ExportJob {
    ExportOptions options;
    std::vector<ExportItem> items;
};

// Renders and writes one photo into its reserved file; on failure the file goes again.
void exportItem(const ExportOptions& inOptions, ExportItem& ioItem)
{
    if (ioItem.path.isEmpty()) {
        ioItem.error = QStringLiteral("no file can be made in %1").arg(inOptions.folder);
        return;
    }
    QSize size;
    const QImage image = render(ioItem.photo, ioItem.record, inOptions, &size, &ioItem.error);
    if (image.isNull() || !writeExport(image, size, inOptions, ioItem.path, &ioItem.error))
        QFile::remove(ioItem.path);
    else
        ioItem.error.clear();
}

FakeCommandWork exportWork(const std::shared_ptr<ExportJob>& inJob)
{
    FakeCommandWork work;
    work.items = int(inJob->items.size());
    work.item = [inJob](int inIndex) { exportItem(inJob->options, inJob->items[size_t(inIndex)]); };
    work.finish = [inJob] {
        QJsonArray results;
        QJsonArray failures;
        for (const ExportItem& item : inJob->items) {
            if (!item.error.isEmpty()) {
                qWarning("fake host: export of %s failed: %s", qPrintable(item.photo.relativePath), qPrintable(item.error));
                failures.append(item.photo.uuid);
                continue;
            }
            results.append(QJsonObject{{QStringLiteral("path"), item.path}, {QStringLiteral("photoID"), item.photo.uuid}});
        }
        QJsonObject completion{{QStringLiteral("results"), results}};
        if (!failures.isEmpty())
            completion.insert(QStringLiteral("failed_photo_ids"), failures);
        return completion;
    };
    return work;
}

} // namespace

// Both exports render on the host's worker threads, the photos of one export at once, and
// complete once every file of the export is written.
void FakeHostCommands::addExportCommands()
{
    add(QStringLiteral("export_photos"), Way::Asynchronous,
        [](const QJsonObject& inRequest, FakeCommandContext& io) {
            auto job = std::make_shared<ExportJob>();
            QString error;
            if (!readOptions(inRequest.value(QStringLiteral("export_settings")).toObject(), &job->options, &error))
                return QJsonValue(failed(error));
            QStringList uuids;
            if (!FakePhotoQuery::resolve(inRequest.value(QStringLiteral("which_photos_desc")), io.catalog, io.state,
                                         &uuids, &error))
                return QJsonValue(failed(error));
            const QString suffix = job->options.format == QLatin1String("TIFF") ? QStringLiteral(".tif") : QStringLiteral(".jpg");
            for (const QString& uuid : uuids) {
                const FakePhoto& photo = *io.catalog.find(uuid);
                job->items.push_back(ExportItem{photo, io.state.photo(uuid),
                                                reservePath(job->options.folder, QFileInfo(photo.path).completeBaseName(), suffix),
                                                QString()});
            }
            io.work = exportWork(job);
            return QJsonValue();
        },
        QStringLiteral("export_complete"));

    // One JPEG of the target photo under the name Kavora chose, for the training data.
    add(QStringLiteral("export_lumivane_data"), Way::Asynchronous,
        [](const QJsonObject& inRequest, FakeCommandContext& io) {
            const QJsonObject settings = inRequest.value(QStringLiteral("export_settings")).toObject();
            auto job = std::make_shared<ExportJob>();
            QString error;
            if (!readOptions(settings, &job->options, &error))
                return QJsonValue(failed(error));
            const QString name = settings.value(QStringLiteral("name")).toString();
            // The name is a base name: it must not lead out of the folder.
            if (name.isEmpty() || name != QFileInfo(name).fileName() || name == QLatin1String("..") ||
                name == QLatin1String("."))
                return QJsonValue(failed(QStringLiteral("the export name \"%1\" is not a file name").arg(name)));
            const FakePhoto* photo = io.catalog.find(io.state.targetPhotoId());
            if (!photo)
                return QJsonValue(failed(QStringLiteral("there is no target photo")));
            job->options.format = QStringLiteral("JPEG");
            job->items.push_back(ExportItem{*photo, io.state.photo(photo->uuid),
                                            QDir(job->options.folder).filePath(name + QStringLiteral(".jpg")), QString()});
            FakeCommandWork work = exportWork(job);
            // A sample that cannot be written fails the whole export.
            work.finish = [job] {
                const ExportItem& item = job->items.front();
                if (!item.error.isEmpty())
                    return failed(item.error);
                return QJsonObject{{QStringLiteral("results"),
                                    QJsonArray{QJsonObject{{QStringLiteral("path"), item.path},
                                                           {QStringLiteral("photoID"), item.photo.uuid}}}}};
            };
            io.work = work;
            return QJsonValue();
        },
        QStringLiteral("export_complete"));
}

} // namespace fakelr
