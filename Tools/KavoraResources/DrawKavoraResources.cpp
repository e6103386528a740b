// Draws Kavora's embedded images into a folder: the three pick-flag icons and the looks shop
// icon (each at 1x and "@2x"), and the picture shown for a look that has no thumbnail. The
// icons are white on transparent, since the buttons that show them tint them; only their
// alpha matters. Drawn in a unit box scaled to the image, so both sizes share one drawing.

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

using Drawing = std::function<void(QPainter&)>;

struct Icon {
    const char* name;
    QSize size;   // at 1x; the "@2x" image is twice as large
    Drawing draw;
};

QPen outline(qreal inWidth = 1.0)
{
    return QPen(Qt::white, inWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
}

// The pennant of the flags, in a 10-wide box: it hangs from the top of the pole, with a notch
// in its right edge. Filled with whole-unit edges (inInset 0) or outlined along half units
// (inInset 0.5), so the edges stay sharp at 1x.
QPainterPath pennant(qreal inInset)
{
    QPainterPath path;
    path.moveTo(2.0 - inInset, inInset);
    path.lineTo(10.0 - inInset, inInset);
    path.lineTo(7.5 - inInset, 3.5);
    path.lineTo(10.0 - inInset, 7.0 - inInset);
    path.lineTo(2.0 - inInset, 7.0 - inInset);
    path.closeSubpath();
    return path;
}

// The pole down the left edge, from the top to inPoleEnd.
void drawPole(QPainter& ioPainter, qreal inPoleEnd)
{
    ioPainter.fillRect(QRectF(1.0, 0.0, 1.0, inPoleEnd), Qt::white);
}

void drawUnflagged(QPainter& ioPainter)
{
    drawPole(ioPainter, 12.0);
    ioPainter.setPen(outline());
    ioPainter.setBrush(Qt::NoBrush);
    ioPainter.drawPath(pennant(0.5));
}

void drawFlagged(QPainter& ioPainter)
{
    drawPole(ioPainter, 11.0);
    ioPainter.fillPath(pennant(0.0), Qt::white);
}

// The flagged pennant with a cross cut out of it.
void drawRejected(QPainter& ioPainter)
{
    drawPole(ioPainter, 11.0);
    ioPainter.fillPath(pennant(0.0), Qt::white);
    ioPainter.setCompositionMode(QPainter::CompositionMode_Clear);
    ioPainter.setPen(QPen(Qt::transparent, 1.1, Qt::SolidLine, Qt::FlatCap));
    ioPainter.drawLine(QPointF(3.5, 2.0), QPointF(6.5, 5.0));
    ioPainter.drawLine(QPointF(6.5, 2.0), QPointF(3.5, 5.0));
}

// A shopping bag in a 13 x 11 box: the bag's outline with its handle above. Lines on half
// units, so they stay sharp at 1x.
void drawShopLooks(QPainter& ioPainter)
{
    ioPainter.setPen(outline());
    ioPainter.setBrush(Qt::NoBrush);
    ioPainter.drawRect(QRectF(1.5, 3.5, 10.0, 7.0));
    QPainterPath handle;
    handle.moveTo(4.5, 5.5);
    handle.lineTo(4.5, 3.0);
    handle.arcTo(QRectF(4.5, 0.5, 4.0, 5.0), 180.0, -180.0);
    handle.lineTo(8.5, 5.5);
    ioPainter.drawPath(handle);
}

QImage drawIcon(const Icon& inIcon, int inScale)
{
    QImage image(inIcon.size * inScale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(inScale, inScale);
    inIcon.draw(painter);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// A quiet landscape at dusk: a sky that lightens toward the horizon, a low sun and three
// ridges, each nearer one darker. No alpha.
QImage drawLookPlaceholder()
{
    const QSize size(1100, 500);
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0.0, QColor(0x2b, 0x33, 0x48));
    sky.setColorAt(0.7, QColor(0x6d, 0x6a, 0x7e));
    sky.setColorAt(1.0, QColor(0x9c, 0x86, 0x7c));
    painter.fillRect(image.rect(), sky);

    QRadialGradient glow(QPointF(760, 300), 170);
    glow.setColorAt(0.0, QColor(0xf2, 0xc9, 0x8a, 160));
    glow.setColorAt(1.0, QColor(0xf2, 0xc9, 0x8a, 0));
    painter.fillRect(image.rect(), glow);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xf5, 0xd6, 0xa1));
    painter.drawEllipse(QPointF(760, 300), 46, 46);

    struct Ridge { QColor color; qreal base; qreal height; qreal phase; };
    const Ridge ridges[] = {
        {QColor(0x4c, 0x4c, 0x63), 330, 70, 0.0},
        {QColor(0x35, 0x37, 0x4a), 390, 60, 1.7},
        {QColor(0x20, 0x22, 0x2f), 440, 45, 3.1},
    };
    for (const Ridge& ridge : ridges) {
        QPainterPath path;
        path.moveTo(0, size.height());
        for (int x = 0; x <= size.width(); x += 50) {
            const qreal t = x / 180.0 + ridge.phase;
            const qreal y = ridge.base - ridge.height * (0.55 * qAbs(std::sin(t)) + 0.45 * qAbs(std::sin(t * 0.43 + 1.0)));
            path.lineTo(x, y);
        }
        path.lineTo(size.width(), size.height());
        path.closeSubpath();
        painter.fillPath(path, ridge.color);
    }
    painter.end();
    return image;
}

bool save(const QImage& inImage, const QString& inPath)
{
    if (inImage.save(inPath, "PNG"))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(inPath));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(arguments.at(1));
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder.path()));
        return 1;
    }

    const Icon icons[] = {
        {"flag-unflagged", QSize(10, 12), drawUnflagged},
        {"flag-flagged", QSize(10, 11), drawFlagged},
        {"flag-reject", QSize(10, 11), drawRejected},
        {"ShopLooks", QSize(13, 11), drawShopLooks},
    };
    bool ok = true;
    for (const Icon& icon : icons) {
        const QString name = QString::fromLatin1(icon.name);
        ok = save(drawIcon(icon, 1), folder.filePath(name + QStringLiteral(".png"))) && ok;
        ok = save(drawIcon(icon, 2), folder.filePath(name + QStringLiteral("@2x.png"))) && ok;
    }
    ok = save(drawLookPlaceholder(), folder.filePath(QStringLiteral("HalvexTeam.png"))) && ok;
    return ok ? 0 : 1;
}
