// Jetty.Starter.Intf.h: what the host window needs from the start controller: the logging object
// its entries go through. The controller owns the implementer and outlives the window.
#pragma once

#include <cstdint>

class TBLBaseLoggingObject;

// The kind of a window's log entry: a step of the workflow, a warning or an error (numbered as the
// log's own message types).
enum class TLogEventKind : std::uint8_t { lkWorkflow = 0, lkWarning = 1, lkError = 2 };

class IJettyStartController {
public:
    virtual ~IJettyStartController() = default;
    virtual TBLBaseLoggingObject& GetLogger() = 0;
};
