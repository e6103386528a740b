#pragma once

#include <QStringList>

// The host's develop settings whose values make up a look, in the order they are asked for.
// Built before main runs and never changed afterwards, so any thread may read it.
extern const QStringList kLookSettingKeys;
