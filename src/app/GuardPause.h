#pragma once

// The short random sleep that spreads simultaneous launches apart.
class GuardPause
{
public:
    // Sleeps 8 to 17 ms.
    static void randomPause();
};
