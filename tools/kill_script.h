// Frame markers for the kill loop's input scripts: a script with, before
// chosen frames, one call to an object that no scene has. The call does
// nothing but write one error line, and that line is written between two
// frames (tagged with the frame just finished), so the child's log tells
// which of those frames it completed. (Not before every frame: the error log
// writes a line a character at a time, and a marker before every frame would
// make a run several times as long.)
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace killloop {

// `script` (the text of `name`) with a marker before each of `frames` (in
// increasing order, from 1; the marker before frame index k reports frame k
// finished); nothing, with `error` set, when the result would not play the
// same events at the same frames.
std::string withFrameMarkers(const std::string& script, const std::string& name, const std::vector<long>& frames,
                             std::string& error);

// Whether a log line is a marker's.
bool isFrameMarker(std::string_view line);

}  // namespace killloop
