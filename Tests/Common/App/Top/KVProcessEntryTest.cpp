/*
 * Checks the parts of process entry and exit that can be called without starting the program: the
 * graphics engine switch, the Qt message handler that feeds the log, and the logging of the final
 * status. The engine type and its call count are process-wide, so the table test sets a known
 * value before each row and puts OpenGL back at the end. The log tests open a capture first and
 * read it after the calls.
 */
#include "Common/App/KVProcessEntry.h"

#include "HXCore/HXLog.h"
#include "HXQtCore/Graphics/HXCoreGraphicsEngine.h"

#include <gtest/gtest.h>

TEST(KVProcessEntryTest, GraphicsEngineSwitchTable)
{
    struct Case {
        QStringList arguments;
        int expected;   // engine type afterwards; -1: no call at all
    };
    // Switch and value are matched exactly, case included. A value such as "vulkan=opengl" is
    // taken whole and so names no engine, and of two valid switches the last wins.
    const Case cases[] = {
        {{"Kavora", "--set-graphics-engine=vulkan"}, HXCoreGraphicsEngine::kVulkan},
        {{"Kavora", "--set-graphics-engine=opengl"}, HXCoreGraphicsEngine::kOpenGL},
        {{"Kavora", "--set-graphics-engine=Vulkan"}, -1},
        {{"Kavora", "--set-graphics-engine"}, -1},
        {{"Kavora", "--set-graphics-engine="}, -1},
        {{"Kavora", "--set-graphics-engine=vulkan=opengl"}, -1},
        {{"Kavora", "--SET-graphics-engine=vulkan"}, -1},
        {{"Kavora", "--set-graphics-engine=opengl", "--set-graphics-engine=vulkan"}, HXCoreGraphicsEngine::kVulkan},
        {{"Kavora", "--set-graphics-engine=vulkan", "--set-graphics-engine=opengl"}, HXCoreGraphicsEngine::kOpenGL},
        {{"--set-graphics-engine=vulkan"}, HXCoreGraphicsEngine::kVulkan},   // the program path counts too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        // 42 is neither engine in the table, so a row that sets nothing leaves it standing. The
        // call count also shows that no call was made at all.
        HXCoreGraphicsEngine::setGraphicsEngine(42);
        const int callsBefore = HXCoreGraphicsEngine::setGraphicsEngineCallCount();
        applyGraphicsEngineArgument(c.arguments);
        if (c.expected < 0) {
            EXPECT_EQ(HXCoreGraphicsEngine::setGraphicsEngineCallCount(), callsBefore);
            EXPECT_EQ(HXCoreGraphicsEngine::graphicsEngine(), 42);
        } else {
            EXPECT_EQ(HXCoreGraphicsEngine::graphicsEngine(), c.expected);
        }
    }
    HXCoreGraphicsEngine::setGraphicsEngine(HXCoreGraphicsEngine::kOpenGL);
}

TEST(KVProcessEntryTest, QtMessagesReachTheLogAsTheyAre)
{
    HXLogCapture capture;
    // The percent signs would be mangled if the message were used as a format string. The
    // comparison is by ending because the log puts a prefix before the text.
    QDebugMessageOutput(QtWarningMsg, QMessageLogContext(), QStringLiteral("100% done, %s %d"));
    const QVector<HXLogEntry> entries = capture.entries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_TRUE(entries.at(0).text.endsWith(QStringLiteral("100% done, %s %d"))) << entries.at(0).text.toStdString();
}

TEST(KVProcessEntryTest, ShouldNotBeHereIsPrecededByStop)
{
    HXLogCapture capture;
    QDebugMessageOutput(QtDebugMsg, QMessageLogContext(), QStringLiteral("Should Not be here: layout"));
    QDebugMessageOutput(QtDebugMsg, QMessageLogContext(), QStringLiteral("should not be here"));
    const QVector<HXLogEntry> entries = capture.entries();
    // Two messages give three entries: the first gets a Stop line before it, the second, in lower
    // case, gets none.
    ASSERT_EQ(entries.size(), 3);
    EXPECT_TRUE(entries.at(0).text.endsWith(QStringLiteral("] Stop")));
    EXPECT_TRUE(entries.at(1).text.endsWith(QStringLiteral("Should Not be here: layout")));
    EXPECT_TRUE(entries.at(2).text.endsWith(QStringLiteral("should not be here")));
}

TEST(KVProcessEntryTest, FinishLogsFailuresOnly)
{
    HXLogCapture capture;
    EXPECT_EQ(KVProcessEntry::finish(0), 0);
    EXPECT_EQ(KVProcessEntry::finish(1007), 1007);
    // Checked before the failing call, because the capture goes on collecting. Status 1007 is
    // passed on like 0, without an event, while 1031 leaves exactly one.
    EXPECT_TRUE(capture.events().isEmpty());
    EXPECT_EQ(KVProcessEntry::finish(1031), 1031);
    EXPECT_EQ(capture.countStatus(1031), 1);
}
