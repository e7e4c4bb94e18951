/*
 * Builds each lamp picture on its first request and returns a reference to that same bitmap on
 * every later call.
 */
#include "programmer/Lamps.h"

const TBitmap& GrayBall()
{
    static const TBitmap b = MakeBallBitmap(32, 0x9A9A9A);
    return b;
}

const TBitmap& YellowBall()
{
    static const TBitmap b = MakeBallBitmap(32, 0xF2C200);
    return b;
}

const TBitmap& GreenBall()
{
    static const TBitmap b = MakeBallBitmap(32, 0x1FA82E);
    return b;
}

const TBitmap& RedBall()
{
    static const TBitmap b = MakeBallBitmap(32, 0xD8261F);
    return b;
}
