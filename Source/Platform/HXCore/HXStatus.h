#pragma once

// Status codes. Every operation that can fail returns one of these as an int: 0 is success,
// kHXStatusCancelled means the user cancelled and is passed up without being logged; any other
// code is logged (file and line) by each function that produces or receives it.
enum HXStatus : int {
    kHXStatusOK = 0,
    kHXStatusFailed = 1,                 // generic failure (for instance a failed OpenGL check at start-up)
    kHXStatusOpenCVFailure = 1001,       // OpenCV threw or returned nothing usable
    kHXStatusNoDatabase = 1003,          // no analysis database is open
    kHXStatusEmptyID = 1005,             // an empty id where one is required
    kHXStatusBadInput = 1006,            // invalid JSON, a missing record or id, a call on the wrong thread
    kHXStatusCancelled = 1007,           // cancelled by the user; never logged
    kHXStatusNotFound = 1016,            // something looked up is absent (a file, a preview, a record)
    kHXStatusNotSupported = 1025,        // an operation this build or input does not support
    kHXStatusDatabaseOpen = 1031,        // the database cannot be opened
    kHXStatusServiceOrder = 1036,        // a service asked to start before the one it needs
    kHXStatusStore = 1040,               // the key-value store failed
    kHXStatusServiceNotRunning = 1063,   // a service that is not running was asked for work
    kHXStatusUnreadable = 1066,          // a file that exists could not be read, or is empty
    kHXStatusShortWrite = 1073,          // fewer bytes written to a socket or file than framed
    kHXStatusTimeout = 1080,             // a peer did not answer in time
    kHXStatusClosed = 1081,              // the peer closed the connection
    kHXStatusTooLarge = 1082,            // input over a size cap
    kHXStatusIOError = 1083,             // a file or socket operation failed
    kHXStatusOutOfMemory = 1084,         // an allocation failed
    kHXStatusBusy = 1085,                // refused while an earlier request of the same caller is still waiting
};

inline bool HXStatusIsFailure(int inStatus) { return inStatus != kHXStatusOK && inStatus != kHXStatusCancelled; }
