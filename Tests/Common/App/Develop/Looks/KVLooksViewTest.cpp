/*
 * Checks the look grid layer by layer: what the model puts in each cell, how the delegate paints
 * one tile, how the view turns a click into a signal and builds its menu, and how the pane reloads
 * and grows after an import. Tests write look files into the fixture's folder, call
 * startController(), and then hand mLooks to a model or let a KVPaneLooks initialize itself. Looks
 * that come later enter through onImportLooks(), with their paths placed in mChosen first. Menus
 * are read by a timer that fires while the menu is still open.
 */
#include "KVLookTestSupport.h"

#include "Common/App/Develop/Looks/KVLooksModel.h"
#include "Common/App/Develop/Looks/KVLooksView.h"
#include "Common/App/Develop/Looks/KVLooksViewDelegate.h"
#include "Common/App/Develop/Looks/KVPaneLooks.h"

#include "HXWidgets/HalvexPane.h"
#include "HXWidgets/HalvexPanes.h"
#include "HXWidgets/HalvexScrollArea.h"
#include "HXWidgets/HalvexStyleTheme.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

namespace {

// A view whose held mouse buttons the test chooses.
class ScriptedView : public KVLooksView {
public:
    // Must be set before the selection changes, because the view asks for the held buttons while
    // it handles the change. The default, no button, makes a selection set from code look like a
    // keyboard move.
    Qt::MouseButtons buttons = Qt::NoButton;
    using KVLooksView::contextMenuEvent;

protected:
    Qt::MouseButtons pressedButtons() const override { return buttons; }
};

// The entries of the next menu that pops up (text, enabled), "-" for a separator; the menu is
// closed at once.
QList<QPair<QString, bool>> nextMenu(const std::function<void()>& inOpen)
{
    // The timer's lambda fills this local by reference, so inOpen has to block until its menu
    // closes. The timer still fires then, because the open menu runs an event loop of its own.
    QList<QPair<QString, bool>> entries;
    // inOpen has to open a menu: the timer stops and deletes itself only once it has seen one.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, &entries] {
        // On a tick that comes before the menu is up, the cast gives null and the next tick, 10 ms
        // later, tries again.
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions())
                entries.append({action->isSeparator() ? QString("-") : action->text(), action->isEnabled()});
            // Stopped before the menu closes, so that no later tick can append the same entries
            // twice. The delete is deferred because this code runs inside the timer's own signal.
            timer->stop();
            timer->deleteLater();
            // Closing ends the menu's event loop, which lets inOpen return to the caller with the
            // entries filled.
            menu->close();
        }
    });
    timer->start();
    inOpen();
    return entries;
}

class KVLooksViewTest : public KVLookTest::LookFixture {};

TEST_F(KVLooksViewTest, ModelShowsThreeLooksARowAndLeavesTheRestEmpty)
{
    // Seven looks in three columns take two full rows and one cell of a third, so both kinds of
    // row are covered.
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g"})
        makeLookFile(name, 1);
    startController();
    KVLooksModel model;
    // A model without a controller is a valid empty table, so a view may be attached to it before
    // any look is known.
    EXPECT_EQ(model.rowCount(), 0);
    model.setLookCtrlr(mLooks);
    model.reload();
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 3);
    // Cells are filled row by row: row 1, column 2 is look 1 * 3 + 2 = 5 counted from 0, which is
    // "f", and row 2, column 0 is look 6, "g".
    EXPECT_EQ(model.data(model.index(1, 2)).toString(), "f");
    EXPECT_EQ(model.data(model.index(2, 0), Qt::ToolTipRole).toString(), "g");
    EXPECT_EQ(model.flags(model.index(2, 0)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    // Looks 7 and 8 do not exist, yet their cells lie inside the table and have valid indexes.
    // Without flags they can be neither selected nor clicked into life, and without data they stay
    // blank.
    for (int column : {1, 2}) {
        EXPECT_EQ(model.flags(model.index(2, column)), Qt::NoItemFlags);
        EXPECT_FALSE(model.data(model.index(2, column)).isValid());
    }
    // Column 3 lies outside the table, so not even an index exists for it, unlike the empty cells
    // of the last row.
    EXPECT_FALSE(model.index(0, 3).isValid());
    EXPECT_FALSE(model.parent(model.index(0, 0)).isValid());
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);

    // No thumbnail: the built-in picture.
    const QImage placeholder = model.data(model.index(0, 0), Qt::DecorationRole).value<QImage>();
    EXPECT_EQ(placeholder.size(), QSize(1100, 500));
}

TEST_F(KVLooksViewTest, ModelShowsTheThumbnailAndThenTheIconSetLater)
{
    makeLookFile("Thumb", 1);
    {
        // The block drops this reference before startController(), so the thumbnail is already
        // written when the controller comes to the look.
        auto look = HXRef<KVLookDBInfo>::make(HXQtPath(looksFolder() + "/Thumb.db"), false);
        ASSERT_EQ(look->open(), kHXStatusOK);
        QImage red(30, 20, QImage::Format_RGB32);
        red.fill(Qt::red);
        HXImageRef image = HXImageCreateWithQImage(red);
        ASSERT_EQ(look->database()->writeThumbnailImage(image), kHXStatusOK);
        HXImageRelease(image);
    }
    startController();
    KVLooksModel model;
    model.setLookCtrlr(mLooks);
    model.reload();
    const QImage thumbnail = model.data(model.index(0, 0), Qt::DecorationRole).value<QImage>();
    // The size tells the sources apart: 30 x 20 is the stored thumbnail, while the built-in
    // picture is 1100 x 500.
    ASSERT_EQ(thumbnail.size(), QSize(30, 20));
    EXPECT_EQ(thumbnail.pixel(5, 5), qRgb(255, 0, 0));
    QImage blue(10, 10, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    // No reload() follows, so the model has to ask the look for its picture at each call instead
    // of keeping the one it gave out before.
    mLooks->findLook("Thumb")->setIcon(blue);
    EXPECT_EQ(model.data(model.index(0, 0), Qt::DecorationRole).value<QImage>().pixel(1, 1), qRgb(0, 0, 255));
}

// A tile shows the centred square of its picture (of 300 x 200: columns 50 to 249), the name on
// a dark band at its foot, and no band without a name.
TEST_F(KVLooksViewTest, DelegatePaintsTheCentredSquareAndTheNameBand)
{
    EXPECT_EQ(KVLooksViewDelegate::centredSquare(QSize(300, 200)), QRect(50, 0, 200, 200));
    // A tall picture is cut at top and bottom instead: the spare 300 - 200 = 100 rows are halved,
    // so the square starts at row 50.
    EXPECT_EQ(KVLooksViewDelegate::centredSquare(QSize(200, 300)), QRect(0, 50, 200, 200));
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::green);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 50; ++x) {
            // Columns 0 to 49 turn red and, mirrored, 299 down to 250 turn blue. What stays green
            // is exactly the centred square, so a stray colour in the tile shows that the cut was
            // wrong.
            picture.setPixel(x, y, qRgb(255, 0, 0));
            picture.setPixel(299 - x, y, qRgb(0, 0, 255));
        }
    }
    for (const QString& name : {QString("A rather long look name to elide"), QString()}) {
        SCOPED_TRACE(name.toStdString());
        // The delegate reads its picture and name through a model index. This one-row model
        // supplies both directly, so the test can use an empty name without needing a look file
        // for it.
        struct OneTile : QAbstractListModel {
            QImage image;
            QString text;
            int rowCount(const QModelIndex&) const override { return 1; }
            QVariant data(const QModelIndex&, int inRole) const override
            {
                // Other roles give an invalid value, so the delegate has to manage with the
                // picture and the name alone.
                return inRole == Qt::DecorationRole ? QVariant(image) : inRole == Qt::DisplayRole ? QVariant(text) : QVariant();
            }
        } tile;
        tile.image = picture;
        tile.text = name;
        QImage canvas(108, 108, QImage::Format_RGB32);
        // Black is neither the picture's colour nor meant as the pane's, so the corner check below
        // passes only if the delegate paints the background itself.
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 108, 108);
        option.font = QApplication::font();
        KVLooksViewDelegate().paint(&painter, option, tile.index(0));
        painter.end();
        // Inside the tile: the square's green only, never the red or blue columns.
        for (int x = 6; x < 102; x += 4) {
            const QColor colour = canvas.pixelColor(x, 30);
            EXPECT_EQ(colour.red(), 0);
            EXPECT_EQ(colour.blue(), 0);
            EXPECT_GT(colour.green(), 200);
        }
        // The corners outside the rounded tile keep the pane's background.
        EXPECT_EQ(canvas.pixelColor(0, 0), HalvexStyleTheme::instance()->paneBackgroundColor());
        // The foot of the tile: darkened under a name, plain green without one.
        const QColor foot = canvas.pixelColor(54, 100);
        // Pure green is 255: the limit of 200 leaves room for scaling, while a value under 160
        // needs the band drawn over it.
        if (name.isEmpty())
            EXPECT_GT(foot.green(), 200);
        else
            EXPECT_LT(foot.green(), 160);
    }
}

// A left click applies: one signal, and the tile is deselected soon after; a keyboard move
// or another button applies nothing.
TEST_F(KVLooksViewTest, OnlyALeftClickSelectsALookAndTheSelectionDoesNotStay)
{
    for (const char* name : {"One", "Two"})
        makeLookFile(name, 1);
    startController();
    ScriptedView view;
    view.resize(300, 200);
    view.looksModel()->setLookCtrlr(mLooks);
    view.looksModel()->reload();
    QStringList selected;
    QObject::connect(&view, &KVLooksView::didSelectLook, &view, [&selected](const QString& inName) { selected.append(inName); });

    view.buttons = Qt::LeftButton;
    // ClearAndSelect changes the current index and the selection together, as a click on the tile
    // does. Column 1 of row 0 is the second look, "Two".
    view.selectionModel()->setCurrentIndex(view.looksModel()->index(0, 1), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(selected, QStringList{"Two"});
    // The tile is cleared a moment later, from the event loop, hence the wait. The current index
    // has to go as well as the selection, so that a second click on the same tile is a change
    // again.
    EXPECT_TRUE(KVLinkTest::waitUntil([&] { return !view.selectionModel()->hasSelection() && !view.currentIndex().isValid(); }));
    // The clearing is a selection change too, made while the scripted left button is still down,
    // and it must not send a second signal.
    EXPECT_EQ(selected, QStringList{"Two"});

    selected.clear();
    // Each round moves to the first tile and then to the second, so there is a real change to
    // ignore whichever tile was current before.
    for (const Qt::MouseButtons buttons : {Qt::MouseButtons(Qt::NoButton), Qt::MouseButtons(Qt::RightButton)}) {
        view.buttons = buttons;
        view.selectionModel()->setCurrentIndex(view.looksModel()->index(0, 0), QItemSelectionModel::ClearAndSelect);
        view.selectionModel()->setCurrentIndex(view.looksModel()->index(0, 1), QItemSelectionModel::ClearAndSelect);
    }
    EXPECT_TRUE(selected.isEmpty());

    // Three square columns fill the width.
    view.show();
    // Measured after show(), because Qt holds back a hidden widget's resize event until then. The
    // division drops the remainder, so up to two pixels of the width stay unused.
    EXPECT_EQ(view.columnWidth(0), view.viewport()->width() / 3);
    EXPECT_EQ(view.rowHeight(0), view.columnWidth(0));
}

TEST_F(KVLooksViewTest, ContextMenuOffersTheLookCommandsOnlyForALook)
{
    makeLookFile("Only", 1);
    startController();
    ScriptedView view;
    view.resize(300, 200);
    view.looksModel()->setLookCtrlr(mLooks);
    view.looksModel()->reload();
    view.show();
    // The point lies over the first tile, yet the first menu below offers no look commands: they
    // depend on the current index and not on where the mouse is.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), view.mapToGlobal(QPoint(10, 10)));

    const QList<QPair<QString, bool>> none = nextMenu([&] { view.contextMenuEvent(&event); });
    // Import needs no look and stays enabled. The separator counts as enabled because that is the
    // default of a QAction.
    const QList<QPair<QString, bool>> expectedNone = {
        {"Set Icon", false}, {"Update Look...", false}, {"Rename Look...", false}, {"Delete Look...", false},
        {"-", true},         {"Export Look...", false}, {"Import Look...", true},
    };
    EXPECT_EQ(none, expectedNone);

    // NoUpdate makes the look current but leaves the selection empty, which shows that being
    // current is enough for the commands. No button is held, so nothing is applied either.
    view.selectionModel()->setCurrentIndex(view.looksModel()->index(0, 0), QItemSelectionModel::NoUpdate);
    const QList<QPair<QString, bool>> one = nextMenu([&] { view.contextMenuEvent(&event); });
    // Checked first, because the loop would pass without testing anything if the list were empty.
    ASSERT_EQ(one.size(), 7);
    for (const auto& entry : one)
        EXPECT_TRUE(entry.second) << entry.first.toStdString();
}

TEST_F(KVLooksViewTest, PaneFollowsTheControllerAndItsOverflowMenuAddsTheLookCommands)
{
    makeLookFile("First", 1);
    startController();
    KVPaneLooks pane;
    EXPECT_EQ(pane.objectName(), "KVPaneLooks");
    EXPECT_TRUE(pane.isOverflowMenuVisible());
    EXPECT_FALSE(pane.isOnOffVisible());
    // The test hands over no controller here, yet after initialize() the model already shows the
    // one look.
    ASSERT_EQ(pane.initialize(), kHXStatusOK);
    KVLooksModel* model = pane.looksView()->looksModel();
    EXPECT_EQ(model->rowCount(), 1);

    int reloads = 0;
    QObject::connect(model, &KVLooksModel::didReload, model, [&reloads] { ++reloads; });
    makeLookFile("Second", 1);
    const QString outside = KVTest::makeTempDir("pane");
    // makeLookFile() writes into the looks folder itself, so the file is moved out first.
    // Otherwise the import would find the look already in place.
    ASSERT_TRUE(QFile::rename(looksFolder() + "/Second.db", outside + "/Second.db"));
    mChosen = QStringList{outside + "/Second.db"};
    pane.onImportLooks();
    // The pane must reload its model once for the import, without the test calling reload().
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(model->data(model->index(0, 1)).toString(), "Second");

    QMenu menu;
    pane.populateOverflowMenu(&menu);
    QStringList texts;
    for (QAction* action : menu.actions())
        texts.append(action->text());
    ASSERT_GE(texts.size(), 3);
    // Only the last three entries are compared, so the pane's base may put entries of its own in
    // front.
    EXPECT_EQ(texts.mid(texts.size() - 3), (QStringList{"Add Look...", "Import Look...", "Find More Looks Online..."}));

    // The header has no parent here, so the test deletes it at the end.
    QWidget* header = pane.createHeader();
    auto* shop = header->findChild<QToolButton*>();
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->toolTip(), "Find More Looks Online...");
    EXPECT_EQ(shop->iconSize(), QSize(20, 20));
    delete header;
}

// A look that arrives while the pane is on screen gets a whole row: the pane grows with its grid.
TEST_F(KVLooksViewTest, PaneGrowsToShowEveryRowOfTiles)
{
    // Starts with an empty folder, so the pane is first laid out with no look at all and has to
    // grow from there.
    startController();
    HalvexScrollArea area(nullptr);
    auto* panes = new HalvexPanes(nullptr);
    area.setWidget(panes);
    auto* looks = new KVPaneLooks;
    auto* pane = new HalvexPane(nullptr);
    pane->setBody(looks);
    panes->addPane(pane);
    looks->setExpanded(true);
    ASSERT_EQ(looks->initialize(), kHXStatusOK);
    // Shorter than the pane: the stack scrolls, and lays its panes out at their minimum height.
    area.resize(400, 150);
    area.show();
    QApplication::processEvents();

    KVLooksView* view = looks->looksView();
    for (int count = 1; count <= 4; ++count) {
        SCOPED_TRACE(count);
        makeLookFile(QString("Look %1").arg(count), 1);
        const QString outside = KVTest::makeTempDir("grow");
        const QString file = outside + QString("/Look %1.db").arg(count);
        ASSERT_TRUE(QFile::rename(looksFolder() + QString("/Look %1.db").arg(count), file));
        mChosen = QStringList{file};
        looks->onImportLooks();
        // Each level of the stack lays itself out on its own turn of the event loop.
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        // Tiles are square, so the column width is also the height of a row.
        const int side = view->horizontalHeader()->defaultSectionSize();
        // Rounds up: 1 to 3 looks need (3 + 2) / 3 = 1 row at most, and the fourth gives (4 + 2) /
        // 3 = 2, the step at which the pane has to grow by a row.
        const int rows = (count + 2) / 3;
        // Guards the next check, which a side of 0 would satisfy at any height.
        EXPECT_GT(side, 50);
        EXPECT_GE(view->viewport()->height(), rows * side);
    }
}

} // namespace
