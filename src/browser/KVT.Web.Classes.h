// KVT.Web.Classes.h: a synchronous HTTP(S) file download. The caller's thread waits until the file is
// complete or the transfer failed; redirects are followed and a proxy from the environment is used
// for every host but the loopback ones (the platform's HTTP client). Any thread; raises nothing
// (failures answer false).
#pragma once
#include <QString>

class TKVTFileDownloader {
public:
    // Checks the URL with a HEAD request (status 200 required), makes sure the destination can be
    // created (its folders included; an existing file is replaced), then GETs the URL into it.
    // True when the GET answered 200. A partly written file stays.
    static bool ExecuteSync(const QString& URL, const QString& DestFileName);
};
