/*
 * Builds the program's configuration object: the native configuration is created as a child object
 * and handed to the facade, with RodUvi mode off.
 */
#include "config/EtkConfigExe.h"

#include "config/EtkConfigNat.h"

#include <utility>

TEtkConfigExe::TEtkConfigExe(QObject* AOwner) : TEtkConfig(AOwner), FNat(new TEtkConfigNat(this)) {
    SetEtkConfigNat(FNat);
    FNat->SetRodUviIstRunning(false);
}

void TEtkConfigExe::SetOnWaitForFile(TWaitForFileEvent Value) { FNat->SetOnWaitForFile(std::move(Value)); }
