// The display device's constructor and destructor, where its window's type is complete: the
// window goes with the device.
#include "render/DisplayDevice.h"

#include "host/Window.h"

PDisplayDevice::PDisplayDevice() = default;
PDisplayDevice::~PDisplayDevice() = default;
