// The single-instance guard's questions to Windows. Built only on Windows (the Linux build
// leaves out files ending in Windows.cpp).
#include "GuardPlatform.h"

#include <QtGlobal>

#include <windows.h>

QString GuardPlatform::userName()
{
    wchar_t buffer[257];
    DWORD size = 257;
    if (GetUserNameW(buffer, &size) && size > 0)
        return QString::fromWCharArray(buffer, int(size) - 1); // size counts the closing NUL
    return qEnvironmentVariable("USERNAME");
}

bool GuardPlatform::processExists(qint64 pid)
{
    if (pid <= 0 || pid > qint64(MAXDWORD))
        return false;
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED; // exists, but belongs to someone else
    // An ended process whose handle someone still holds is signalled.
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}
