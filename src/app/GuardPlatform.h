#pragma once

#include <QString>

// What the single-instance guard asks of the operating system; defined in one file per
// platform (GuardPlatformLinux.cpp, GuardPlatformWindows.cpp).
class GuardPlatform
{
public:
    // The account name of the user this process runs as; empty when it cannot be found.
    static QString userName();

    // Whether a process with this id exists now (any owner).
    static bool processExists(qint64 pid);
};
