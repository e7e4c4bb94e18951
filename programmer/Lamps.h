#pragma once
#include "platform/vcl/Graphics.h"

// The four lamp pictures: 32 by 32 shaded balls, 24-bit.
const TBitmap& GrayBall();
const TBitmap& YellowBall();
const TBitmap& GreenBall();
const TBitmap& RedBall();
