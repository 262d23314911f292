// A 640 x 480 full-screen display on a form of its own, initialised, on
// whatever machine is set (the simulated one in tests and benchmarks): what
// the drawing device is tested and measured on.
#pragma once

#include "framework/app/application.h"
#include "framework/display/dxdraw.h"

class DisplayFixture {
public:
    DisplayFixture();
    ~DisplayFixture();
    DisplayFixture(const DisplayFixture&) = delete;
    DisplayFixture& operator=(const DisplayFixture&) = delete;

    platform::TApplication app;
    platform::TDXForm* form;     // owned by app
    platform::TDXDraw* display;  // owned by form
};
