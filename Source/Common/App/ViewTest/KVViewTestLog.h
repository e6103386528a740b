#pragma once

#include <QString>

// The Test tab's account of a failed action: one log line "<action>: <reason> (status N)"
// beside the status trail, so that a developer reading the log learns what failed and why.
namespace KVViewTestLog {

// What a status means, in words.
QString reason(int inStatus);
// Logs the line for a failure; nothing for 0 or a cancel.
void failure(const QString& inAction, const QString& inReason, int inStatus);
// The same with reason(inStatus) as the reason.
void failure(const QString& inAction, int inStatus);

} // namespace KVViewTestLog
