#include "GuardPlatform.h"

#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

QString GuardPlatform::userName()
{
    // The process's own account, not the one it was started from (su, sudo).
    if (const passwd *entry = getpwuid(geteuid())) {
        if (entry->pw_name && entry->pw_name[0] != '\0')
            return QString::fromLocal8Bit(entry->pw_name);
    }
    return qEnvironmentVariable("USER");
}

bool GuardPlatform::processExists(qint64 pid)
{
    if (pid <= 0 || pid != qint64(pid_t(pid)))
        return false;
    // Signal 0 only checks; a process of another user answers "not permitted", and exists.
    return kill(pid_t(pid), 0) == 0 || errno == EPERM;
}
