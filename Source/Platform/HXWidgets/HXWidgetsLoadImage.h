#pragma once

#include <QImage>
#include <QString>

// Loads an image of the kit or the program by its 1x path (a file or ":/..." resource). On a
// screen denser than 1x the "@2x" sibling (same name, "@2x" before the extension) is taken
// when it exists, with its device pixel ratio set to 2. A missing or unreadable image gives a
// null QImage and a log line.
QImage HXWidgetsLoadImage(const QString& inPath);
// The same, for an explicit device pixel ratio (tests, off-screen rendering).
QImage HXWidgetsLoadImage(const QString& inPath, qreal inDevicePixelRatio);
