// EtkConfigExe.h: the configuration object of the programs: the facade with its native
// configuration (several files routed by key prefix) as a child object.
#pragma once
#include "config/EtkConfig.h"

class TEtkConfigNat;

class TEtkConfigExe final : public TEtkConfig {
    Q_OBJECT
public:
    // RodUvi mode starts off.
    explicit TEtkConfigExe(QObject* AOwner = nullptr);
    // Told once per read or write of any of the files that has to wait because another process
    // holds the file; the waits themselves are unchanged.
    void SetOnWaitForFile(TWaitForFileEvent Value);

private:
    TEtkConfigNat* FNat = nullptr;  // the child object behind the facade's interface pointer
};
