// Stand-ins for the Bitmap natives of drawing, pixels, palettes and text, registered under their
// numbers and names until their own implementation replaces this file: each pops its arguments,
// reports "<name> is not available yet" (fatal) and pushes its neutral result, so a script that
// calls one gets a clear report and a balanced stack.
#pragma once

void registerBitmapStandIns();
