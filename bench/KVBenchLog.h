#pragma once

// The benchmarks' log: kept off their output, which is the table they print.

#include "HXCore/HXLog.h"

#include <memory>

namespace KVBench {

class NullLogSink : public HXLogSink {
public:
    void write(const HXLogEntry&) override {}
};

// Sends the log nowhere (a registered sink keeps it off standard error) and returns the sink,
// for a run that takes it away again.
inline std::shared_ptr<HXLogSink> silenceLog()
{
    auto sink = std::make_shared<NullLogSink>();
    HXLogAddSink(sink);
    HXLogSetEchoToStderr(false);
    return sink;
}

} // namespace KVBench
