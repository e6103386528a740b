// The Faces pane with its model and view: the faces laid out in one to three columns of square
// cells, each painted as the centred square of its face, the "No Faces Found" placeholder, and
// the column choice of the overflow menu kept in the settings.

#include "Common/App/Cull/KVFacesModel.h"
#include "Common/App/Cull/KVFacesView.h"
#include "Common/App/Cull/KVPaneFaces.h"
#include "Common/App/Support/KVSettings.h"

#include "HXWidgets/HalvexLabel.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

// A single colour survives cropping and scaling, so a test can tell from one pixel which face a
// tile shows. The default size serves the tests that only count faces.
QImage solidFace(const QColor& inColour, QSize inSize = QSize(40, 40))
{
    // QImage leaves its pixels uninitialised, so the fill has to follow before anything reads
    // them.
    QImage face(inSize, QImage::Format_RGB32);
    face.fill(inColour);
    return face;
}

// The three colours side by side, each a third of the width.
QImage stripedFace(QSize inSize)
{
    QImage face(inSize, QImage::Format_RGB32);
    QPainter painter(&face);
    // Integer division may leave a remainder, which the middle stripe takes: a width of 100 gives
    // 33, 34 and 33. The three rectangles thus cover every column of the uninitialised image.
    const int third = inSize.width() / 3;
    painter.fillRect(0, 0, third, inSize.height(), Qt::red);
    painter.fillRect(third, 0, inSize.width() - 2 * third, inSize.height(), Qt::green);
    painter.fillRect(inSize.width() - third, 0, third, inSize.height(), Qt::blue);
    return face;
}

// Compares channel by channel and ignores alpha. A difference of 39 passes and 40 fails, which
// leaves room for smoothing while pure red, green and blue, 255 apart in two channels, are never
// confused.
bool near(QRgb inPixel, const QColor& inColour)
{
    return std::abs(qRed(inPixel) - inColour.red()) < 40 && std::abs(qGreen(inPixel) - inColour.green()) < 40
           && std::abs(qBlue(inPixel) - inColour.blue()) < 40;
}

class KVPaneFacesTest : public ::testing::Test {
protected:
    // The settings are a shared instance that outlives a test, so a column count stored by one
    // test would otherwise be the starting choice of the next.
    void SetUp() override { KVSettings::sharedInstance()->mSettings->clear(); }
    void TearDown() override { KVSettings::sharedInstance()->mSettings->clear(); }

    // Calls the slot by name, so the name and the argument type must match what the meta-object
    // knows, or invokeMethod returns false. Pane and caller share a thread, which makes the call
    // direct: the pane has changed by the time this returns. A failed assertion leaves only this
    // helper, not the calling test.
    static void showFaces(KVPaneFaces& ioPane, std::vector<QImage> inFaces)
    {
        ASSERT_TRUE(QMetaObject::invokeMethod(&ioPane, "onNewFaces", Q_ARG(std::vector<QImage>, std::move(inFaces))));
    }
    // The three column entries that the pane adds to its overflow menu, in order.
    static QList<QAction*> columnActions(QMenu& ioMenu, KVPaneFaces& ioPane)
    {
        // The menu is reused between calls. Clearing deletes the actions it owns, so pointers from
        // an earlier call must not be used after this one.
        ioMenu.clear();
        ioPane.populateOverflowMenu(&ioMenu);
        const QList<QAction*> actions = ioMenu.actions();
        // Five actions start at 2 and give the last three. With fewer than three the start stays
        // at 0 and a shorter list comes back, which the caller's size check reports.
        return actions.mid(std::max(0, int(actions.size()) - 3));
    }
};

} // namespace

TEST_F(KVPaneFacesTest, FacesFillRowsOfTheColumnCountAndEmptyCellsHoldNothing)
{
    // The rows are the faces divided by the columns, rounded up: 7 faces in 3 columns need 3 rows
    // and leave two cells empty, while 6 fill 2 rows exactly.
    const struct {
        int faces;
        int columns;
        int rows;
    } layouts[] = {{0, 1, 0}, {1, 3, 1}, {5, 2, 3}, {6, 3, 2}, {7, 3, 3}, {3, 1, 3}};
    for (const auto& layout : layouts) {
        SCOPED_TRACE(testing::Message() << layout.faces << " faces in " << layout.columns << " columns");
        KVFacesModel model;
        model.setColumnCount(layout.columns);
        model.mFaces.assign(size_t(layout.faces), solidFace(Qt::gray));
        // Writing to the container directly announces nothing, so the reload comes after it.
        model.reload();
        EXPECT_EQ(model.rowCount(), layout.rows);
        EXPECT_EQ(model.columnCount(), layout.columns);
        for (int row = 0; row < layout.rows; ++row) {
            for (int column = 0; column < layout.columns; ++column) {
                const QModelIndex index = model.index(row, column);
                ASSERT_TRUE(index.isValid());
                // Cells are numbered row by row. With 5 faces in 2 columns, row 2 column 0 is cell
                // 4 and holds the last face; column 1 is cell 5 and is empty, though its index is
                // still valid.
                const bool face = row * layout.columns + column < layout.faces;
                EXPECT_EQ(model.flags(index), face ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags);
                EXPECT_EQ(model.data(index, Qt::ToolTipRole).isValid(), face);
                EXPECT_EQ(model.data(index, Qt::DecorationRole).isValid(), face);
            }
        }
        // A flat table: nothing below a cell, and nothing past the columns.
        if (layout.faces > 0) {
            EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
            EXPECT_FALSE(model.parent(model.index(0, 0)).isValid());
            EXPECT_FALSE(model.index(0, layout.columns).isValid());
            EXPECT_FALSE(model.index(0, 0, model.index(0, 0)).isValid());
        }
        // Checked for the layout without faces too, hence outside the condition.
        EXPECT_FALSE(model.index(-1, 0).isValid());
    }
}

TEST_F(KVPaneFacesTest, AFaceCellOffersItsRolesAndItsFaceScaledToTheCell)
{
    KVFacesModel model;
    model.setColumnCount(2);
    model.mFaces = {stripedFace(QSize(90, 30)), solidFace(Qt::red), solidFace(Qt::blue)};
    model.reload();

    const QModelIndex first = model.index(0, 0);
    EXPECT_EQ(model.data(first, Qt::DisplayRole).toString(), QString());
    EXPECT_EQ(model.data(first, Qt::ToolTipRole).toString(), QStringLiteral("Face"));
    EXPECT_EQ(model.data(first, Qt::TextAlignmentRole).toInt(), 1);
    EXPECT_TRUE(model.data(first, Qt::FontRole).value<QFont>().italic());
    // With two columns this cell holds the third face, so the missing font comes from its row and
    // not from an empty cell.
    EXPECT_FALSE(model.data(model.index(1, 0), Qt::FontRole).isValid()) << "only the first row has a font";
    EXPECT_FALSE(model.data(first, Qt::EditRole).isValid());

    // Before the view has laid its cells out the face comes as it is; then scaled into the
    // cell, keeping its shape.
    EXPECT_EQ(model.data(first, Qt::DecorationRole).value<QImage>().size(), QSize(90, 30));
    // Set by hand here, since no view is attached to lay cells out. The 90 by 30 face then fits
    // the width of 60 and becomes 20 high.
    model.mCellSize = QSize(60, 60);
    const QImage scaled = model.data(first, Qt::DecorationRole).value<QImage>();
    const qreal ratio = scaled.devicePixelRatio();
    EXPECT_GE(ratio, 1.0);
    // The size is in device pixels: 60 by 20 at a ratio of 1, 120 by 40 at a ratio of 2.
    EXPECT_EQ(scaled.size(), QSize(60, 20) * ratio);
    EXPECT_EQ(model.mFaces[0].size(), QSize(90, 30)) << "the face itself is kept at its size";
}

TEST_F(KVPaneFacesTest, ColumnCountsOutsideOneToThreeAreKeptInside)
{
    const struct {
        int asked;
        int kept;
    } counts[] = {{0, 1}, {-4, 1}, {1, 1}, {3, 3}, {7, 3}};
    for (const auto& count : counts) {
        SCOPED_TRACE(count.asked);
        KVFacesModel model;
        model.mFaces.assign(4, solidFace(Qt::gray));
        model.setColumnCount(count.asked);
        EXPECT_EQ(model.columnCount(), count.kept);
        // Rounded up in integers: 4 faces in 3 columns give (4 + 2) / 3 = 2 rows. There is no
        // reload here, so the row count has to follow the kept column count by itself.
        EXPECT_EQ(model.rowCount(), (4 + count.kept - 1) / count.kept);
    }
}

TEST_F(KVPaneFacesTest, CellsAreSquareAndShareTheViewportWidth)
{
    KVFacesView view;
    KVFacesModel* model = view.facesModel();
    model->mFaces.assign(3, solidFace(Qt::gray));
    // The odd width does not divide evenly: 301 gives sides of 100 and 150 with a pixel left over.
    // Three columns need one row and two columns need 300 pixels of height, so neither brings up
    // the scroll bar.
    view.resize(301, 400);
    view.show();
    // Three faces in one column need more than the height: the scroll bar takes its width from
    // the viewport, and the cells follow the narrower viewport, so no column is cut off.
    const struct {
        int columns;
        int viewport;   // 0: narrowed by the scroll bar
        int side;       // 0: the narrowed viewport's width
    } widths[] = {{3, 301, 100}, {2, 301, 150}, {1, 0, 0}};
    for (const auto& width : widths) {
        SCOPED_TRACE(width.columns);
        model->setColumnCount(width.columns);
        // The view keeps its outer size from round to round, so the test asks for the layout
        // itself after changing the columns.
        view.layoutSections();
        model->reload();
        // Lets pending layout and scroll bar changes happen before the viewport is measured.
        QApplication::processEvents();
        const int viewport = view.viewport()->width();
        if (width.viewport) {
            EXPECT_EQ(viewport, width.viewport);
        } else {
            EXPECT_LT(viewport, 301);
        }
        // The scroll bar's width depends on the style, so the one-column side is taken from the
        // measured viewport.
        const int side = width.side ? width.side : viewport;
        EXPECT_EQ(view.horizontalHeader()->defaultSectionSize(), side);
        EXPECT_EQ(view.verticalHeader()->defaultSectionSize(), side);
        EXPECT_EQ(model->mCellSize, QSize(side, side));
        const QRect last = view.visualRect(model->index(0, width.columns - 1));
        EXPECT_EQ(last.size(), QSize(side, side));
        // QRect::right() is the last pixel inside the rectangle, so a cell that just fits ends at
        // the viewport width minus one.
        EXPECT_LE(last.right(), viewport - 1);
        EXPECT_TRUE(view.horizontalHeader()->isHidden());
        EXPECT_TRUE(view.verticalHeader()->isHidden());
    }
    // A wider view lays the cells out again.
    model->setColumnCount(3);
    view.resize(451, 400);
    QApplication::processEvents();
    EXPECT_EQ(model->mCellSize, QSize(150, 150));
    view.hide();
}

TEST_F(KVPaneFacesTest, EachTileShowsTheCentredSquareOfItsFace)
{
    KVFacesView view;
    KVFacesModel* model = view.facesModel();
    model->setColumnCount(2);
    // A wide face shows its middle (green), not its red and blue ends; a solid one its colour.
    model->mFaces = {stripedFace(QSize(150, 50)), solidFace(Qt::blue)};
    view.resize(200, 200);
    view.show();
    view.layoutSections();
    model->reload();
    // Grabbing paints the viewport through the view's own drawing, so the pixels are what a user
    // would see.
    const QImage shot = view.viewport()->grab().toImage();
    const QRect first = view.visualRect(model->index(0, 0));
    const QRect second = view.visualRect(model->index(0, 1));
    // The sample points below rely on a cell 100 wide, two sharing the view's 200.
    ASSERT_EQ(first.width(), 100);
    const QRgb centre = shot.pixel(first.center() * shot.devicePixelRatio());
    // This sample proves the crop. The centred 50 by 50 square of the 150 by 50 face is just its
    // green stripe; were the whole face squeezed into the cell, 12 pixels from the left would be
    // red, while the centre would be green either way.
    const QRgb leftEdge = shot.pixel(QPoint(first.left() + 12, first.center().y()) * shot.devicePixelRatio());
    EXPECT_TRUE(near(centre, Qt::green)) << std::hex << centre;
    EXPECT_TRUE(near(leftEdge, Qt::green)) << std::hex << leftEdge;
    EXPECT_TRUE(near(shot.pixel(second.center() * shot.devicePixelRatio()), Qt::blue));
    view.hide();
}

TEST_F(KVPaneFacesTest, NewFacesShowTheTableAndNoneThePlaceholder)
{
    KVPaneFaces pane;
    const KVPaneFaces::Form& form = pane.form();
    EXPECT_EQ(form.mLabelNoFaces->text(), QStringLiteral("No Faces Found"));
    EXPECT_TRUE(pane.isOverflowMenuVisible());
    EXPECT_FALSE(pane.isOnOffVisible());
    // The pane is never shown, so isVisible() would be false for every child; isHidden() tells
    // what the pane itself has set.
    EXPECT_FALSE(form.mNoFacesFound->isHidden());
    EXPECT_TRUE(form.mTableView->isHidden());

    int reloads = 0;
    QObject::connect(form.mTableView->facesModel(), &KVFacesModel::didReload, [&reloads] { ++reloads; });
    showFaces(pane, {solidFace(Qt::red), solidFace(Qt::blue)});
    EXPECT_TRUE(form.mNoFacesFound->isHidden());
    EXPECT_FALSE(form.mTableView->isHidden());
    EXPECT_EQ(form.mTableView->facesModel()->mFaces.size(), 2u);
    showFaces(pane, {});
    EXPECT_FALSE(form.mNoFacesFound->isHidden());
    EXPECT_TRUE(form.mTableView->isHidden());
    // One reload for each call, the one with an empty list included.
    EXPECT_EQ(reloads, 2);
}

TEST_F(KVPaneFacesTest, TheColumnChoiceIsStoredAndShownCheckedNextTime)
{
    KVPaneFaces pane;
    QMenu menu;
    QList<QAction*> actions = columnActions(menu, pane);
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("One Column"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Two Columns"));
    EXPECT_EQ(actions[2]->text(), QStringLiteral("Three Columns"));
    for (QAction* action : actions)
        EXPECT_TRUE(action->isCheckable());
    // Nothing stored yet: one column.
    EXPECT_EQ(QList<bool>({actions[0]->isChecked(), actions[1]->isChecked(), actions[2]->isChecked()}),
              QList<bool>({true, false, false}));

    KVFacesModel* model = pane.form().mTableView->facesModel();
    // Starts at 3 because one column is already the choice, so each trigger is a real change.
    for (int choice : {3, 2, 1}) {
        SCOPED_TRACE(choice);
        actions = columnActions(menu, pane);
        actions[choice - 1]->trigger();
        EXPECT_EQ(KVSettings::sharedInstance()->faceColumnCount(), choice);
        EXPECT_EQ(model->columnCount(), choice);
        // The menu is filled afresh, so the check marks come from the choice that was kept and not
        // from the action just triggered.
        actions = columnActions(menu, pane);
        for (int position = 1; position <= 3; ++position) {
            EXPECT_EQ(actions[position - 1]->isChecked(), position == choice);
        }
    }
}
