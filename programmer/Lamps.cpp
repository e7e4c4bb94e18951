#include "programmer/Lamps.h"

const TBitmap& GrayBall()
{
    static const TBitmap b = MakeBallBitmap(32, GrayLampColor);
    return b;
}

const TBitmap& YellowBall()
{
    static const TBitmap b = MakeBallBitmap(32, YellowLampColor);
    return b;
}

const TBitmap& GreenBall()
{
    static const TBitmap b = MakeBallBitmap(32, GreenLampColor);
    return b;
}

const TBitmap& RedBall()
{
    static const TBitmap b = MakeBallBitmap(32, RedLampColor);
    return b;
}
