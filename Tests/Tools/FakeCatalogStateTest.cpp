// The stand-in host's state: its undo and redo steps hold what each edit changed, and must
// undo and redo exactly what steps that held the whole catalog did.

#include "FakeCatalogState.h"

#include "Support/KVTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <random>
#include <vector>

using fakelr::FakeCatalogState;

namespace {

QString uuidOf(int inPhoto)
{
    return QStringLiteral("PHOTO-%1").arg(inPhoto, 4, 10, QLatin1Char('0'));
}

QStringList uuids(int inCount)
{
    QStringList list;
    for (int i = 0; i < inCount; ++i)
        list.append(uuidOf(i));
    return list;
}

// Undo and redo as they were: a copy of the whole catalog per step, at most kMaxUndoSteps.
class SnapshotUndo
{
public:
    void edit(const QJsonObject& inBefore)
    {
        push(mUndo, inBefore);
        mRedo.clear();
    }
    bool undo(QJsonObject& ioCatalog) { return move(mUndo, mRedo, ioCatalog); }
    bool redo(QJsonObject& ioCatalog) { return move(mRedo, mUndo, ioCatalog); }
    bool canUndo() const { return !mUndo.empty(); }
    bool canRedo() const { return !mRedo.empty(); }

private:
    static void push(std::vector<QJsonObject>& ioStack, const QJsonObject& inCatalog)
    {
        ioStack.push_back(inCatalog);
        if (int(ioStack.size()) > FakeCatalogState::kMaxUndoSteps)
            ioStack.erase(ioStack.begin());
    }
    static bool move(std::vector<QJsonObject>& ioFrom, std::vector<QJsonObject>& ioTo, QJsonObject& ioCatalog)
    {
        if (ioFrom.empty())
            return false;
        push(ioTo, ioCatalog);
        ioCatalog = ioFrom.back();
        ioFrom.pop_back();
        return true;
    }
    std::vector<QJsonObject> mUndo;
    std::vector<QJsonObject> mRedo;
};

qint64 compactSize(const QJsonValue& inValue)
{
    return QJsonDocument(inValue.toArray()).toJson(QJsonDocument::Compact).size();
}

} // namespace

// A long seeded run of edits of every kind (grades, develop settings and masks of a few photos,
// the catalog's own rotation, a photo's first record), undos and redos, past the step limit:
// after each one the catalog and what can be undone are those of whole-catalog steps.
TEST(FakeCatalogStateTest, ALongRunOfChangesUndoesAndRedoesAsWholeCopiesDid)
{
    FakeCatalogState state;
    SnapshotUndo reference;
    QJsonObject expected = state.catalog();
    std::mt19937 random(20240611);
    auto pick = [&random](int inBelow) { return int(random() % unsigned(inBelow)); };
    const QStringList photos = uuids(12);
    int deepest = 0;

    for (int step = 0; step < 1500; ++step) {
        SCOPED_TRACE(step);
        const int kind = pick(10);
        if (kind < 2) {
            EXPECT_EQ(state.undo(), reference.undo(expected));
        } else if (kind < 3) {
            EXPECT_EQ(state.redo(), reference.redo(expected));
        } else {
            reference.edit(expected);
            if (kind == 3) {
                const int turns = pick(4);
                const QString photo = photos.at(pick(photos.size()));
                state.applyEdit(QStringLiteral("rotate"), [&](QJsonObject& ioCatalog) {
                    ioCatalog.insert(QStringLiteral("rotation"), turns);
                    QJsonObject all = ioCatalog.value(QStringLiteral("photos")).toObject();
                    QJsonObject record = all.value(photo).toObject();
                    record.insert(QStringLiteral("rotation"), turns);
                    all.insert(photo, record); // a record with one member only
                    ioCatalog.insert(QStringLiteral("photos"), all);
                });
            } else {
                QStringList chosen;
                for (int n = 1 + pick(4); n > 0; --n)
                    chosen.append(photos.at(pick(photos.size())));
                chosen.removeDuplicates();
                const int value = pick(6);
                state.editPhotos(QStringLiteral("edit"), chosen, [&](const QString&, QJsonObject& ioRecord) {
                    switch (kind) {
                    case 4: case 5: ioRecord.insert(QStringLiteral("rating"), value); break;
                    case 6: ioRecord.insert(QStringLiteral("color_label"), value ? QStringLiteral("red") : QString()); break;
                    case 7: {
                        QJsonObject settings = ioRecord.value(QStringLiteral("develop_settings")).toObject();
                        if (value == 0)
                            settings.remove(QStringLiteral("Exposure"));
                        else
                            settings.insert(QStringLiteral("Exposure"), value * 0.25);
                        ioRecord.insert(QStringLiteral("develop_settings"), settings);
                        break;
                    }
                    case 8: {
                        QJsonArray masks = ioRecord.value(QStringLiteral("masks")).toArray();
                        if (value < 2 && !masks.isEmpty())
                            masks.removeFirst();
                        else
                            masks.append(QJsonObject{{QStringLiteral("mask_uuid"), QString::number(step)},
                                                     {QStringLiteral("mask_amount"), value * 20.0}});
                        ioRecord.insert(QStringLiteral("masks"), masks);
                        break;
                    }
                    default: ioRecord.remove(QStringLiteral("look")); break; // a member taken away
                    }
                });
            }
            // What the reference records is the catalog the state made: the same edit, both ways.
            expected = state.catalog();
        }
        ASSERT_EQ(state.catalog(), expected);
        ASSERT_EQ(state.canUndo(), reference.canUndo());
        ASSERT_EQ(state.canRedo(), reference.canRedo());
        deepest = qMax(deepest, int(state.toJson().value("undo_stack").toArray().size()));
    }
    // Back as far as the steps go, and forward again.
    while (state.undo()) {
        ASSERT_TRUE(reference.undo(expected));
        ASSERT_EQ(state.catalog(), expected);
    }
    EXPECT_FALSE(reference.canUndo());
    EXPECT_EQ(deepest, FakeCatalogState::kMaxUndoSteps); // the run went past the limit
    while (state.redo()) {
        ASSERT_TRUE(reference.redo(expected));
        ASSERT_EQ(state.catalog(), expected);
    }
    EXPECT_FALSE(reference.canRedo());
}

// Grade writes over a large catalog: steps of a few photos all stay, steps of the whole catalog
// stop at the stack's size limit, and the newest one still undoes exactly.
TEST(FakeCatalogStateTest, TheStepsStayWithinTheirBoundsOnALargeCatalog)
{
    const QStringList photos = uuids(1000);
    FakeCatalogState state;
    state.editPhotos(QStringLiteral("first grades"), photos, [](const QString&, QJsonObject&) {});

    // Kavora's batches of ten: every one of the last hundred steps kept, each a few hundred bytes.
    for (int batch = 0; batch < 100; ++batch) {
        state.editPhotos(QStringLiteral("apply_values"), photos.mid(batch * 10, 10),
                         [](const QString&, QJsonObject& ioRecord) { ioRecord.insert(QStringLiteral("rating"), 3); });
    }
    const QJsonArray batches = state.toJson().value("undo_stack").toArray();
    EXPECT_EQ(batches.size(), FakeCatalogState::kMaxUndoSteps);
    EXPECT_LT(compactSize(batches), 100 * 1000);

    std::vector<QJsonObject> before;
    for (int edit = 0; edit < 40; ++edit) {
        before.push_back(state.catalog());
        state.editPhotos(QStringLiteral("apply_values"), photos, [edit](const QString&, QJsonObject& ioRecord) {
            ioRecord.insert(QStringLiteral("rating"), edit % 6);
            ioRecord.insert(QStringLiteral("develop_settings"), QJsonObject{{QStringLiteral("Exposure"), edit * 0.1}});
        });
    }
    const QJsonArray large = state.toJson().value("undo_stack").toArray();
    EXPECT_LE(compactSize(large), FakeCatalogState::kMaxUndoBytes);
    EXPECT_LT(large.size(), 40);
    for (int undone = 0; undone < large.size(); ++undone) {
        ASSERT_TRUE(state.undo());
        ASSERT_EQ(state.catalog(), before.at(before.size() - 1 - size_t(undone))) << undone;
    }
    EXPECT_FALSE(state.undo());
    EXPECT_LE(compactSize(state.toJson().value("redo_stack").toArray()), FakeCatalogState::kMaxUndoBytes);

    // The newest step is kept however large: here it puts back a wide value on every photo.
    FakeCatalogState huge;
    const QJsonObject wide{{QStringLiteral("Exposure"), QString(2 * FakeCatalogState::kMaxUndoBytes / 1000, 'x')}};
    huge.editPhotos(QStringLiteral("apply_look"), photos,
                    [&wide](const QString&, QJsonObject& ioRecord) { ioRecord.insert(QStringLiteral("develop_settings"), wide); });
    const QJsonObject wideCatalog = huge.catalog();
    huge.editPhotos(QStringLiteral("reset_all"), photos,
                    [](const QString&, QJsonObject& ioRecord) { ioRecord.insert(QStringLiteral("develop_settings"), QJsonObject()); });
    ASSERT_TRUE(huge.undo());
    EXPECT_EQ(huge.catalog(), wideCatalog);
    EXPECT_FALSE(huge.undo()); // the step before fell off with it
    ASSERT_TRUE(huge.redo());
    EXPECT_EQ(huge.catalog().value("photos").toObject().value(uuidOf(7)).toObject().value("develop_settings").toObject(),
              QJsonObject());
}

// A state file of the version before holds whole catalogs on its stacks: they are read as the
// changes between them, and undo and redo walk the same catalogs.
TEST(FakeCatalogStateTest, WholeCatalogStepsOfAnOlderStateFileBecomeChanges)
{
    auto catalogWith = [](int inRating, int inRotation) {
        QJsonObject photos;
        for (int i = 0; i < 3; ++i)
            photos.insert(uuidOf(i), QJsonObject{{"rating", i == 1 ? inRating : 0}, {"look", ""}});
        return QJsonObject{{"rotation", inRotation}, {"photos", photos}};
    };
    const QJsonObject c0 = catalogWith(0, 0), c1 = catalogWith(4, 0), c2 = catalogWith(4, 1), c3 = catalogWith(5, 2);
    const QJsonObject old{
        {"version", 2},
        {"catalog", c2},
        {"undo_stack", QJsonArray{QJsonObject{{"edit", "host_edit"}}, QJsonObject{{"edit", "apply_values"}, {"before", c0}},
                                  QJsonObject{{"edit", "rotate_right"}, {"before", c1}}}},
        {"redo_stack", QJsonArray{QJsonObject{{"edit", "apply_values"}, {"before", c3}}}},
    };
    const QString path = QDir(KVTest::makeTempDir(QStringLiteral("state"))).filePath("FakeLightroomState.json");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(old).toJson());
    }
    FakeCatalogState state;
    QString error;
    ASSERT_TRUE(state.load(path, &error)) << error.toStdString();
    EXPECT_EQ(state.toJson().value("version").toInt(), FakeCatalogState::kVersion);
    for (const char* stack : {"undo_stack", "redo_stack"}) {
        for (const QJsonValue& entry : state.toJson().value(stack).toArray())
            EXPECT_FALSE(entry.toObject().contains("before")) << stack;
    }

    EXPECT_EQ(state.catalog(), c2);
    const QJsonObject walk[] = {c1, c0, c0}; // the placeholder at the bottom changes nothing
    for (const QJsonObject& expected : walk) {
        ASSERT_TRUE(state.undo());
        EXPECT_EQ(state.catalog(), expected);
    }
    EXPECT_FALSE(state.undo());
    for (const QJsonObject& expected : {c0, c1, c2, c3}) {
        ASSERT_TRUE(state.redo());
        EXPECT_EQ(state.catalog(), expected);
    }
    EXPECT_FALSE(state.canRedo());
}
