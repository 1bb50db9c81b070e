// Jetty.Starter.Intf.h: what the host window needs from the start controller: the logging object
// its entries go through. The controller owns the implementer and outlives the window.
#pragma once

class TBLBaseLoggingObject;

class IJettyStartController {
public:
    virtual ~IJettyStartController() = default;
    virtual TBLBaseLoggingObject& GetLogger() = 0;
};
