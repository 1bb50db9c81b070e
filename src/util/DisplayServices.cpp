/*
 * Keeps the installed display services in an atomic pointer and answers with a function-local
 * static headless instance whenever that pointer is null.
 */
#include "util/DisplayServices.h"

#include <atomic>

namespace {

THeadlessDisplayServices& HeadlessServices() {
    static THeadlessDisplayServices services;
    return services;
}

std::atomic<TDisplayServices*>& InstalledServices() {
    static std::atomic<TDisplayServices*> services{nullptr};
    return services;
}

}  // namespace

TDisplayServices& CurrentDisplayServices() {
    TDisplayServices* installed = InstalledServices().load();
    return installed ? *installed : HeadlessServices();
}

TDisplayServices* InstallDisplayServices(TDisplayServices* Services) {
    TDisplayServices* previous = InstalledServices().exchange(Services);
    // With nothing installed before, the headless instance is reported as the previous one, so the
    // result is never null.
    return previous ? previous : &HeadlessServices();
}
