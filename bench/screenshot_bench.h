// What a screenshot costs the frame that asks for it (drawing, copying the
// pixels, handing them to the writer's thread), against a frame without one
// and against encoding the PNG on the frame as it used to be.
#pragma once

namespace bench {

struct ScreenshotFigures {
    int shots = 0;
    double shotFrameMs = 0;   // median frame with a screenshot
    double plainFrameMs = 0;  // median frame without
    double encodeMs = 0;      // median of encoding and writing one PNG, done on the worker
};

ScreenshotFigures measureScreenshots();
void printScreenshots(const ScreenshotFigures& f);

}  // namespace bench
